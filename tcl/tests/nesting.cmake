# Tests: languages nesting through each other end with a clear error.
kel_add_tcltest(KelTclNestingScript nesting.test)
set_property(TEST KelTclNestingScript APPEND PROPERTY ENVIRONMENT "KELTCLSH=$<TARGET_FILE:keltclsh>")
