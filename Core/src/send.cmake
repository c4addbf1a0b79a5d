# Method lookup and invocation, and incoming calls of script methods.
list(APPEND KEL_CORE_SOURCES
  src/ZNSend.mm
  src/ZNFfiTypes.cc
  src/ZNFfiSignatures.cc
  platform/ZNFfiDirect.cc
  src/ZNSendFind.mm
  src/ZNSendCall.mm
  src/ZNSendSuper.mm
  src/ZNSendTrace.mm
  src/ZNSendCache.mm
  src/ZNPoolRelease.mm
  src/ZNDirectCache.mm
  src/ZNFormatCheck.mm
  src/ZNIncoming.mm
  src/ZNClosures.mm
  src/ZNDispatch.mm
)
