# C value conversion.
list(APPEND KEL_CORE_SOURCES
  src/ZNCValue.mm
  src/ZNCValueCompound.mm
  src/ZNCValueOwned.mm
  src/ZNCValuePath.mm
)
