// Shared by the sources of the language tables.
#pragma once

#include <KelCore/ZNDefs.h>

#include <KelCore/Bridge/ZNLang.h>

#include <stddef.h>

#include <string>

// Zero-filled memory for tables and records that live until the process
// ends: from the runtime zone once the core has started, else the default zone.
void *ZNLang_AllocPermanent(size_t size);

// The first type of a non-null `encoding`, after its element name and
// qualifiers, as a NUL-terminated key; copied only when more text follows.
class ZNFirstTypeKey {
  public:
    explicit ZNFirstTypeKey(const char *encoding);
    const char *c_str() const { return text_; }
    bool empty() const { return *text_ == '\0'; }

  private:
    std::string copy_;
    const char *text_;
};

ZN_BEGIN_DECLS

/* A start-up step, built with the compiled option defaults. */
void ZNInit_TypeAliases(void);

ZN_END_DECLS
