# Type encodings, typedefs and instance-variable layout.
list(APPEND KEL_CORE_SOURCES
  src/ZNTypeScan.cc
  src/ZNTypeValid.cc
  src/ZNTypeLayout.cc
  src/ZNTypeCompare.cc
  src/ZNTypeQualifiers.cc
  src/ZNTypeRewrite.cc
  src/ZNTypeClassNames.cc
  src/ZNTypedef.cc
  src/ZNIvar.mm
)
