# Tests of: Interpreter values, the built-in ObjC language and ZNObjCObject.
