# Module start-up, identity, utilities and wrappers.
kel_add_pytest(KelPyModuleScript test_module.py)
