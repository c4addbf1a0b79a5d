# Tests of: Table files, the constructor map and the selector map.
