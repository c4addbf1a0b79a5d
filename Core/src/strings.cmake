# Dynamic strings, hash tables, matching, output and errors.
list(APPEND KEL_CORE_SOURCES
  src/ZNDStr.mm
  src/ZNHash.cc
  src/ZNString.cc
  src/ZNLog.mm
)
