# Tests: package start-up, errors, hooks and sends.
