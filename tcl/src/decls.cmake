# Type values and commands, declaration commands and xinfo.
list(APPEND KEL_TCL_SOURCES
  src/KelTclType.mm
  src/KelTclTypeCommands.mm
  src/KelTclDeclare.mm
  src/KelTclInfo.mm
)
