# The abstract interpreter, language loading, namespaces and conveniences.
list(APPEND KEL_CORE_SOURCES
)
