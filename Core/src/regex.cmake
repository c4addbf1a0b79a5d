# The regular-expression engine and the regular-expression categories.
list(APPEND KEL_CORE_SOURCES
  src/ZNRegexSyntax.cc
  src/ZNRegexCompile.cc
  src/ZNRegexFastmap.cc
  src/ZNRegexLoops.cc
  src/ZNRegexMatch.cc
  src/ZNRegexSearch.cc
  src/ZNRegexComp.cc
)
list(APPEND KEL_CORE_SOURCES
  src/ZNRegexText.mm
  src/ZNRegexBuffer.mm
  src/ZNRegexFind.mm
  src/ZNRegexString.mm
  src/ZNRegexStringForms.mm
  src/ZNRegexMutable.mm
  src/ZNRegexScanner.mm
)
