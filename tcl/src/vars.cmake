# Instance variables in method bodies, ivarset and xvarset, linked C variables.
list(APPEND KEL_TCL_SOURCES
  src/KelTclVarsIvars.mm
  src/KelTclVarsCommands.mm
  src/KelTclVarsLink.mm
  src/KelTclVarsInterp.mm
)
