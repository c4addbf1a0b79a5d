# Tests of: The C-function registry and .cfun files.
