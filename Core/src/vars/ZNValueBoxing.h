// Language tables for sends that box structures and unions as NSValues.
#pragma once

#include <KelCore/Bridge/ZNLang.h>

/*
 * The table to convert the arguments and result of a send with method
 * types `types` (a signature, offsets allowed): ZNLang_ObjC when no
 * argument and not the result is a structure or union; otherwise a table
 * that converts like ZNLang_ObjC but fetches each of those structures and
 * unions as an NSValue and stores an NSValue of the same type by copying
 * its bytes (other values are stored as ZNLang_ObjC stores them).  Tables
 * are made once per set of such types and kept for the process; none is
 * on the global list.
 */
ZNLang *ZNBoxing_LangForTypes(const char *types);
