# Definition commands and script methods written in Tcl.
list(APPEND KEL_TCL_SOURCES
  src/KelTclDefine.mm
  src/KelTclAutoload.mm
  src/KelTclMethodProc.mm
  src/KelTclMethodDispatch.mm
  src/KelTclMethodCommand.mm
)
