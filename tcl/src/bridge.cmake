# Package start-up, errors, runtime hooks and message sending.
list(APPEND KEL_TCL_SOURCES
  src/KelTclVersion.mm
)
