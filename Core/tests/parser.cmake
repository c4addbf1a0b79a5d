# Tests of: The declaration parser.
kel_add_gtest(CoreParserTests
  SOURCES ParserEncodingTests.mm ParserDefinitionTests.mm ParserErrorTests.mm
  LIBS ${KEL_CORE_TEST_LIBS})
# The robustness test preprocesses Foundation.h as GNUstep's own builds do.
execute_process(COMMAND gnustep-config --objc-flags
  OUTPUT_VARIABLE KEL_GNUSTEP_OBJC_FLAGS OUTPUT_STRIP_TRAILING_WHITESPACE)
target_compile_definitions(CoreParserTests PRIVATE
  KEL_GNUSTEP_OBJC_FLAGS="${KEL_GNUSTEP_OBJC_FLAGS}")
# The declaration unparser and listings.
kel_add_gtest(CoreUnparseTests SOURCES UnparseTests.mm LIBS ${KEL_CORE_TEST_LIBS})
