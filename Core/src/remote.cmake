# Remote access and the console: the receptionist and the host check,
# executors, interactors, and the information and configuration objects.
list(APPEND KEL_CORE_SOURCES
  src/ZNReceptionist.mm
  src/ZNHostAuth.mm
  src/ZNRemoteHosts.mm
  src/ZNRemotePorts.mm
  src/ZNRemoteConnect.mm
  src/ZNRemoteExceptions.mm
  src/ZNExecutor.mm
  src/ZNInteractor.mm
  src/ZNInfo.mm
  src/ZNConfigObject.mm
  src/ZNInterpObjCParse.mm
)
# Classes that other deliverables subclass: the GNU runtime's class symbols
# follow the default visibility only.  The interactor's selectors have a
# part that C++ reads as an operator.
set_source_files_properties(src/ZNReceptionist.mm src/ZNHostAuth.mm src/ZNExecutor.mm src/ZNInfo.mm
  src/ZNConfigObject.mm PROPERTIES COMPILE_OPTIONS -fvisibility=default)
set_source_files_properties(src/ZNInteractor.mm PROPERTIES COMPILE_OPTIONS "-fvisibility=default;-fno-operator-names")
