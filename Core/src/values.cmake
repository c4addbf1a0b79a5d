# Interpreter values, the built-in ObjC language and ZNObjCObject.
list(APPEND KEL_CORE_SOURCES
  src/ZNHooksObjC.mm
)
