# KelShell.app under Xvfb.
set(_shell $<TARGET_FILE:KelShell>)
kel_add_probe_test(KelShell.NoFiles ${_shell} PASS "PROBE: done")
