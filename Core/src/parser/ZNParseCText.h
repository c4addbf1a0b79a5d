// Type encodings as C declaration text.
#pragma once

#include <string>

struct ZNLang;

namespace znparse {
/*
 * Appends the C declaration of the type at `encoding` to `out`, with its
 * element name as declarator.  Flags: 1 do not use registered or typedef
 * names, 2 pretty (members of aggregates, and the arguments of functions
 * of more than three, on lines of their own), 8 name a named struct or
 * union without its members.  0, or 1 with
 * "illegal ctype `...'" in `error`.
 */
int TypeToCText(ZNLang *lang, const char *encoding, int flags, std::string *out,
                std::string *error);
} // namespace znparse
