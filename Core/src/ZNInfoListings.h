// The listings and the unparser behind the information objects: each
// appends names matching a glob pattern (null: all), blank-separated.
#ifndef KELCORE_ZNINFOLISTINGS_H
#define KELCORE_ZNINFOLISTINGS_H

#import <Foundation/Foundation.h>

#include <KelCore/ZNDStr.h>

#define ZN_HIDDEN __attribute__((visibility("hidden")))

ZN_HIDDEN void ZNInfo_ListClasses(ZNDStr *out, const char *pattern);
ZN_HIDDEN void ZNInfo_ListObjects(ZNDStr *out, const char *pattern);
ZN_HIDDEN void ZNInfo_ListProtocols(ZNDStr *out, const char *pattern);
ZN_HIDDEN void ZNInfo_ListTypedefs(ZNDStr *out, const char *pattern);
// kind: 1 functions, 2 globals, 3 constants.
ZN_HIDDEN void ZNInfo_ListCFuns(ZNDStr *out, const char *pattern, int kind);
// Declaration text of a protocol or a class; 1 with a message in `err`.
ZN_HIDDEN int ZNInfo_Unparse(id object, ZNDStr *out, ZNDStr *err);

#endif
