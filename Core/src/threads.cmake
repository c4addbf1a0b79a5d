# Per-thread state and temporary memory.
list(APPEND KEL_CORE_SOURCES
  src/ZNThread.mm
  src/ZNTemp.mm
  src/ZNHeapZone.mm
)
