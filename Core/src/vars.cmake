# Instance, class and extra variables.
list(APPEND KEL_CORE_SOURCES
  src/ZNXVarDictionary.mm
  src/ZNXVar.mm
  src/ZNXVarCoding.mm
  src/ZNCVar.mm
  src/ZNCVarObject.mm
  src/ZNIvarAccess.mm
  src/ZNKeyValueCoding.mm
  src/ZNRootSupport.mm
  src/ZNValueBoxing.mm
)
