# Tests of: Bundles, library directories and init scripts.
