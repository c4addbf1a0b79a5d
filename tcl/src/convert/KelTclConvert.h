/*
 * Private interface of text conversion between Tcl values and NSStrings.
 */
#ifndef KELTCL_KELTCLCONVERT_H
#define KELTCL_KELTCLCONVERT_H

#include <tcl.h>
#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

/* Text through Tcl's Unicode interfaces (the empty value for nil). */
#ifdef __OBJC__
@class NSString;
Tcl_Obj *KelTcl_NewStringObjFromString(NSString *string);
NSString *KelTcl_StringFromObj(Tcl_Obj *value);
#endif

ZN_END_DECLS

#endif
