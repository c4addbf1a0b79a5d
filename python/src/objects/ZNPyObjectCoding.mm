// ZNPyObject sent to another process.  Passed by reference it goes as a
// proxy, as any object does; passed by copy (an interpreter's arguments,
// for one) it has no coding of its own, and would arrive as nothing, so
// the copy is the Foundation form of its Python value, elements and all.
#include "interp/KelPyInterpPrivate.h"
#include "convert/KelPyConvertPrivate.h"

#import <Foundation/Foundation.h>
#import <KelPy/ZNPyObject.h>

#include <string>

@implementation ZNPyObject (Coding)

- (id)replacementObjectForPortCoder:(NSPortCoder *)coder {
    if (![coder isBycopy] || !_pyObject || KelPy_PythonFinalized())
        return [super replacementObjectForPortCoder:coder];
    id copy = ZNID_FAILED;
    std::string type, reason;
    {
        KelPyGILGuard gil;
        ZNDStrHolder err;
        copy = KelPy_DeepIdFromValue(_pyObject, &err);
        if (copy == ZNID_FAILED)
            reason = err.c_str();
        else if (!copy || [copy isKindOfClass:[ZNPyObject class]])
            reason = "it has no Foundation form";
        if (!reason.empty())
            type = Py_TYPE(_pyObject)->tp_name;
        PyErr_Clear();
    }
    if (!reason.empty())
        [NSException raise:NSInvalidArgumentException
                    format:@"cannot send a Python %s by copy: %s", type.c_str(), reason.c_str()];
    return copy;
}

@end
