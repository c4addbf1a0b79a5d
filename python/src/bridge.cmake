# Module start-up, threads, the identity registry, utilities and the object wrappers.
list(APPEND KEL_PY_SOURCES
  src/KelPyVersion.mm
  src/KelPyModule.mm
  src/KelPyAppKit.mm
  src/KelPyModuleFunctions.mm
  src/KelPyThreads.mm
  src/KelPySendTurn.mm
  src/KelPyRegistry.mm
  src/KelPyUtility.mm
  src/KelPyObject.mm
  src/KelPyObjectAttr.mm
  src/KelPyOptions.mm
  src/KelPyProxy.mm
)
# Value conversions and instance variables.
list(APPEND KEL_PY_SOURCES
  src/KelPyConvertNumbers.mm
  src/KelPyConvertText.mm
  src/KelPyTextCache.mm
  src/KelPyConvertTable.mm
  src/KelPyConvertClasses.mm
  src/KelPyConvertDeep.mm
  src/KelPyIvar.mm
  src/KelPyIvarView.mm
)
# Errors, sends and method objects.
list(APPEND KEL_PY_SOURCES
  src/KelPyErrors.mm
  src/KelPyGuard.mm
  src/KelPySend.mm
  src/KelPyMethod.mm
)
# The interpreter class, its streams and its value class.
list(APPEND KEL_PY_SOURCES
  src/ZNKelPyInterp.mm
  src/ZNKelPyInterpEval.mm
  src/ZNKelPyInterpVars.mm
  src/KelPyStreams.mm
  src/KelPyComplete.mm
  src/ZNPyObjectValue.mm
  src/ZNPyObjectForward.mm
  src/ZNPyObjectKeys.mm
  src/ZNPyObjectCoding.mm
)
# Python classes bound to Objective-C classes and Python methods.
list(APPEND KEL_PY_SOURCES
  src/KelPyCallable.mm
  src/KelPyDispatch.mm
  src/KelPyDirect.mm
  src/KelPyBind.mm
  src/KelPyPatches.mm
  src/KelPyKeyValue.mm
)
set_source_files_properties(src/KelPyStreams.mm PROPERTIES COMPILE_OPTIONS -fno-operator-names)
# Helper objects and class objects.
list(APPEND KEL_PY_SOURCES
  src/KelPyHelpers.mm
  src/KelPyConfig.mm
  src/KelPyClassObject.mm
  src/KelPyAutoload.mm
)

# C pointers and C types.
list(APPEND KEL_PY_SOURCES
  src/KelPyCPointer.mm
  src/KelPyType.mm
  src/KelPyTypeObject.mm
  src/KelPyTypeFunctions.mm
)

# The Foundation wrappers and Info.
list(APPEND KEL_PY_SOURCES
  src/KelPyFoundation.mm
  src/KelPyArray.mm
  src/KelPyString.mm
  src/KelPyDictionary.mm
  src/KelPyNumber.mm
  src/KelPyInfo.mm
)

# C data, the CFun and CGlob helpers, and declarations.
list(APPEND KEL_PY_SOURCES
  src/KelPyCDatum.mm
  src/KelPyCDatumAccess.mm
  src/KelPyCDatumAttr.mm
  src/KelPyCDatumCall.mm
  src/KelPyCDatumNumber.mm
  src/KelPyCNamespace.mm
  src/KelPyCFunHelpers.mm
  src/KelPyDeclare.mm
)
