# Module start-up, identity, utilities and wrappers.
kel_add_pytest(KelPyModuleScript test_module.py)
# Every function, type and method of the modules has a docstring.
kel_add_pytest(KelPyDocstringScript test_docstrings.py)

# The C level, in a host that links libpython and has KelPy built in.
kel_add_gtest(KelPyHostTests
  SOURCES KelPyTestSupport.mm KelPyUtilityTests.mm KelPyRegistryTests.mm KelPyRuntimeTests.mm
          KelPyIdMapTests.mm KelPyEndTests.mm
  LIBS KelPyObjects Python3::Python)
target_include_directories(KelPyHostTests PRIVATE ${KEL_PY_PRIVATE_DIR})
kel_add_pytest(KelPyWrapperScript test_wrappers.py)
# NSString and NSNumber values stay wrappers below conversion level 2.
kel_add_pytest(KelPyWrapperValueScript test_wrapper_values.py -ZNPy_Id2Py 1)
kel_add_pytest(KelPyBadInputScript test_bad_input.py)
kel_add_pytest(KelPyIdentityScript test_identity.py)
