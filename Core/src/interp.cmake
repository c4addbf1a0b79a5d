# The abstract interpreter, language loading, namespaces and conveniences.
list(APPEND KEL_CORE_SOURCES
  src/ZNInterp.mm
  src/ZNInterpLanguages.mm
  src/ZNInterpLoading.mm
  src/ZNInterpConveniences.mm
  src/ZNInterpEntry.mm
  src/ZNInterpInteractor.mm
  src/ZNInterpExtend.mm
  src/ZNNamespace.mm
)
# The interactor's selector readLineWithPrompt:and:defaultText: has a part
# that C++ reads as an operator.
set_source_files_properties(src/ZNInterpInteractor.mm PROPERTIES COMPILE_OPTIONS -fno-operator-names)
# Classes that other deliverables subclass: the GNU runtime's class symbols
# follow the default visibility only.
set_source_files_properties(src/ZNInterp.mm src/ZNNamespace.mm PROPERTIES COMPILE_OPTIONS -fvisibility=default)
