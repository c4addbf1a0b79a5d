# Package start-up, options, errors, hooks, the interpreter and value classes.
list(APPEND KEL_TCL_SOURCES
  src/KelTclVersion.mm
  src/KelTclModule.mm
  src/KelTclPackage.mm
  src/KelTclConfig.mm
  src/KelTclErrors.mm
  src/KelTclBoolean.mm
  src/KelTclAppKit.mm
  src/ZNKelTclInterp.mm
  src/ZNKelTclInterpEval.mm
  src/ZNKelTclInterpPaths.mm
  src/ZNTclObject.mm
  src/KelTclShell.mm
  src/KelTclText.mm
  src/KelTclThreads.mm
)
list(APPEND KEL_TCL_RESOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/library/pkgIndex.tcl
)
# Classes that other deliverables name or subclass: their class symbols
# must be exported (helpers in these files have internal linkage).
set_source_files_properties(
  src/ZNKelTclInterp.mm src/ZNKelTclInterpEval.mm src/ZNKelTclInterpPaths.mm src/ZNTclObject.mm
  PROPERTIES COMPILE_OPTIONS "-fvisibility=default")
