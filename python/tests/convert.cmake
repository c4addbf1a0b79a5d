# Value conversions and instance and extra variables.
kel_add_gtest(KelPyConvertTests
  SOURCES KelPyTestSupport.mm KelPyConvertTests.mm
  LIBS KelPyObjects KelPyVarFixtures Python3::Python)
target_include_directories(KelPyConvertTests PRIVATE ${KEL_PY_PRIVATE_DIR})
foreach(script variables convert_badinput)
  kel_add_pytest(KelPyScript_${script} test_${script}.py)
  set_property(TEST KelPyScript_${script} APPEND PROPERTY ENVIRONMENT
    "KELPY_FIXTURES=$<TARGET_FILE:KelPyVarFixtures>")
endforeach()
