# The declaration parser.
list(APPEND KEL_CORE_SOURCES
  src/ZNHooksParser.mm
)
