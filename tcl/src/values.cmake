# Objects as Tcl values, converters, selector and C pointer values, message
# sending and the utility commands.
list(APPEND KEL_TCL_SOURCES
  src/KelTclCommandTable.mm
  src/KelTclObjType.mm
  src/KelTclIdTable.mm
  src/KelTclObjCommand.mm
  src/KelTclRing.mm
  src/KelTclRelease.mm
  src/KelTclDescribe.mm
  src/KelTclObjLookup.mm
  src/KelTclConverters.mm
  src/KelTclLang.mm
  src/KelTclSelector.mm
  src/KelTclDatum.mm
  src/KelTclSend.mm
  src/KelTclPools.mm
  src/KelTclUnknown.mm
  src/KelTclUtility.mm
  src/KelTclCData.mm
  src/KelTclCDefine.mm
  src/KelTclConsole.mm
)
# The interactor's selector readLineWithPrompt:and:defaultText: has a part
# that C++ reads as an operator.
set_source_files_properties(src/KelTclConsole.mm PROPERTIES COMPILE_OPTIONS -fno-operator-names)
