# Runs keltclsh with a script and checks its exit status and output.
execute_process(COMMAND ${KELTCLSH} ${SCRIPT} one two
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 3)
  message(FATAL_ERROR "exit status ${status}, expected 3\n${out}\n${err}")
endif()
if(NOT out MATCHES "sum=42" OR NOT out MATCHES "interp=1")
  message(FATAL_ERROR "unexpected output:\n${out}\n${err}")
endif()
if(out MATCHES "KelTcl Shell")
  message(FATAL_ERROR "banner printed in script mode:\n${out}")
endif()
