# The locator and its own copy of the configuration lookup.
list(APPEND KEL_TCLNEST_SOURCES
)
