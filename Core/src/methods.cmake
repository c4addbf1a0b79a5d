# Method registry and method signatures.
list(APPEND KEL_CORE_SOURCES
  src/ZNMethod.mm
  src/ZNMethodBatch.mm
  src/ZNMethodIndex.mm
  src/ZNMethodRemove.mm
  src/ZNSelector.mm
  src/ZNSignature.mm
  platform/ZNRuntimeMethods.mm
  platform/ZNRuntimeDispatch.mm
)
