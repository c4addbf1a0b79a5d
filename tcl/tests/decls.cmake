# Tests: type values and commands, declaration commands and xinfo.
kel_add_gtest(KelTclDeclsTests SOURCES KelTclTypeValueTests.mm LIBS KelTcl KelCore)
kel_add_tcltest(KelTclTypesScript types.test)
# Children run in keltclsh, found through KELTCLSH.
kel_add_tcltest(KelTclDeclsScript decls.test)
set_property(TEST KelTclDeclsScript APPEND PROPERTY ENVIRONMENT "KELTCLSH=$<TARGET_FILE:keltclsh>")
kel_add_tcltest(KelTclXinfoScript xinfo.test)
kel_add_tcltest(KelTclImportsScript imports.test)
kel_add_tcltest(KelTclDeclsBadInputScript declsbad.test)
set_property(TEST KelTclDeclsBadInputScript APPEND PROPERTY ENVIRONMENT
  "KELTCLSH=$<TARGET_FILE:keltclsh>")
