# Tests of: The declaration parser.
