# Tests of: The abstract interpreter, language loading, namespaces and conveniences.
