# Bundles, library directories and init scripts.
list(APPEND KEL_CORE_SOURCES
)
