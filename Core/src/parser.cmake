# The declaration parser.
find_package(BISON 3.0 REQUIRED)
set(KEL_PARSER_GRAMMAR_OUT ${CMAKE_CURRENT_BINARY_DIR}/parser/ZNParseGrammar.cc)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/parser)
bison_target(ZNParseGrammar ${CMAKE_CURRENT_SOURCE_DIR}/src/parser/ZNParseGrammar.y
  ${KEL_PARSER_GRAMMAR_OUT} COMPILE_FLAGS "-Wall -Werror")
# The generated parser includes the parser's private headers.
set_source_files_properties(${KEL_PARSER_GRAMMAR_OUT} PROPERTIES
  INCLUDE_DIRECTORIES ${CMAKE_CURRENT_SOURCE_DIR}/src/parser)
list(APPEND KEL_CORE_SOURCES
  src/parser/ZNParseContext.mm
  src/parser/ZNParseLexer.mm
  src/parser/ZNParseDefine.mm
  src/parser/ZNParseEntries.mm
  src/parser/ZNParseText.mm
  src/parser/ZNParsePreprocess.mm
  src/parser/ZNParseCText.mm
  src/ZNUnparse.mm
  src/ZNUnparseDecl.mm
  platform/ZNPlatformProcess.cc
  ${BISON_ZNParseGrammar_OUTPUTS}
)
