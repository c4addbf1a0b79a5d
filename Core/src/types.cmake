# Type encodings, typedefs and instance-variable layout.
list(APPEND KEL_CORE_SOURCES
)
