# Tests: objects as values, converters, selector and pointer values.
