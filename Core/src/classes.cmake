# Categories, protocols and run-time classes.
list(APPEND KEL_CORE_SOURCES
  src/ZNCategory.mm
  src/ZNProtocol.mm
  src/ZNProtocolMethods.mm
  src/ZNProtocolWalk.mm
  src/ZNList.mm
  platform/ZNRuntimeProtocols.mm
  src/ZNClass.mm
  src/ZNClassCaches.mm
  src/ZNClassDirectory.mm
  src/ZNClassWalk.mm
  platform/ZNRuntimeClasses.mm
)
