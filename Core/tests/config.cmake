# Tests of: Library root, settings, registry store, property lists; library loading and class autoload.
