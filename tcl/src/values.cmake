# Objects as Tcl values, converters, selector values and C pointer values.
list(APPEND KEL_TCL_SOURCES
)
