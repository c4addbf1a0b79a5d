// Text between NSString and Tcl through Tcl's Unicode interfaces, so that
// characters outside ASCII and embedded NULs keep their meaning.
#import <Foundation/Foundation.h>

#include "interp/KelTclPrivate.h"
#include "convert/KelTclConvert.h"

#include <vector>

extern "C" Tcl_Obj *KelTcl_NewStringObjFromString(NSString *string) {
    NSUInteger length = [string length];
    if (!length)
        return Tcl_NewObj();
    std::vector<unichar> chars(length);
    [string getCharacters:chars.data()];
    static_assert(sizeof(Tcl_UniChar) == sizeof(unichar), "Tcl_UniChar is UTF-16 here");
    return Tcl_NewUnicodeObj(reinterpret_cast<const Tcl_UniChar *>(chars.data()), (int)length);
}

extern "C" NSString *KelTcl_StringFromObj(Tcl_Obj *value) {
    if (!value)
        return nil;
    // Read from the string form: the value's type stays as it is.
    int length = 0;
    const char *bytes = Tcl_GetStringFromObj(value, &length);
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    const Tcl_UniChar *chars = Tcl_UtfToUniCharDString(bytes, length, &ds);
    NSString *string = [NSString stringWithCharacters:reinterpret_cast<const unichar *>(chars)
                                               length:Tcl_DStringLength(&ds) / sizeof(Tcl_UniChar)];
    Tcl_DStringFree(&ds);
    return string;
}
