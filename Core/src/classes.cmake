# Categories, protocols and run-time classes.
list(APPEND KEL_CORE_SOURCES
  src/ZNCategory.mm
  src/ZNClass.mm
)
