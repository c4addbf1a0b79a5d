# Method lookup and invocation, and incoming calls of script methods.
kel_add_gtest(CoreSendTests
  SOURCES SendCallTests.mm SendFindTests.mm SendSuperTests.mm SendCacheTests.mm SendStepsTests.mm IncomingCallTests.mm SendRegisterCallTests.mm
          DirectCacheTests.mm DirectSendTests.mm
          FormatCheckTests.mm FloatAggregateTests.mm
  LIBS ${KEL_CORE_TEST_LIBS})
