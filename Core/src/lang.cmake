# Language tables and converter tables.
list(APPEND KEL_CORE_SOURCES
  src/ZNLang.mm
  src/ZNLangTypes.mm
  src/ZNLangClassMaps.mm
  src/ZNConverterSlots.mm
  src/ZNConvertGeneric.mm
)
