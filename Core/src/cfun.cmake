# The C-function registry and .cfun files.
list(APPEND KEL_CORE_SOURCES
  src/ZNHooksCFun.mm
)
