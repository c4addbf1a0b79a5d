# Interpreter values, the built-in ObjC language and ZNObjCObject.
list(APPEND KEL_CORE_SOURCES
  src/ZNValue.mm
  src/ZNValueString.mm
  src/ZNValueQuoting.mm
  src/ZNImage.mm
  src/ZNNil.mm
  src/ZNCDatum.mm
  src/ZNCDatumForward.mm
  src/ZNCDataBlocks.mm
  src/ZNCType.mm
  src/ZNObjCLang.mm
  src/ZNObjCLangNumbers.mm
  src/ZNObjCLangStrings.mm
  src/ZNObjCLangPointers.mm
  src/ZNObjCObject.mm
)
# Classes that other deliverables name or subclass: their class symbols must
# be exported (helpers in these files have internal linkage).
set_source_files_properties(
  src/ZNValue.mm src/ZNNil.mm src/ZNCDatum.mm src/ZNCType.mm src/ZNObjCObject.mm
  PROPERTIES COMPILE_OPTIONS "-fvisibility=default")
