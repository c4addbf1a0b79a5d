# Tests of: remote access and the console (receptionist and host check,
# executors, interactors, information and configuration objects).
kel_add_gtest(CoreRemoteTests
  SOURCES ReceptionistTests.mm ExecutorTests.mm InteractorTests.mm RemoteFakes.m
  LIBS ${KEL_CORE_TEST_LIBS})
kel_add_gtest(CoreInfoTests SOURCES InfoConfigTests.mm LIBS ${KEL_CORE_TEST_LIBS})
