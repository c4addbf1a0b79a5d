# The graphical scenarios.
kel_add_gui_test(AppKitGui.Main AppKitGuiDriver PASS "main: 0 failures")

# KelAppKit_Run: the system's nib first, else the plain one; its errors.
kel_add_gui_test(AppKitGui.RunSystemNib AppKitGuiDriver ENV KEL_GUI_MODE=run
  PASS "APP: ZNApplication WINDOWS: fixture LINUX\n")
kel_add_gui_test(AppKitGui.RunPlainNib AppKitGuiDriverPlain ENV KEL_GUI_MODE=run
  PASS "APP: ZNApplication WINDOWS: fixture plain\n")
kel_add_gui_test(AppKitGui.RunNamedClass AppKitGuiDriverPlain ENV KEL_GUI_MODE=run
  KEL_GUI_CLASS=NSApplication PASS "APP: NSApplication WINDOWS: fixture plain\n")
kel_add_gui_test(AppKitGui.RunMissingClass AppKitGuiDriver ENV KEL_GUI_MODE=run
  KEL_GUI_CLASS=NoSuchClass PASS "RAISED: NSGenericException: no class NoSuchClass\n")
kel_add_gui_test(AppKitGui.RunNotAnApplication AppKitGuiDriver ENV KEL_GUI_MODE=run
  KEL_GUI_CLASS=NSObject
  PASS "RAISED: NSGenericException: class NSObject is not a subclass of NSApplication\n")
kel_add_gui_test(AppKitGui.RunMissingNib AppKitGuiDriver ENV KEL_GUI_MODE=run
  KEL_GUI_NIB=NoSuchNib PASS "RAISED: NSGenericException: could not load nib NoSuchNib\n")
kel_add_gui_test(AppKitGui.RunExistingApplication AppKitGuiDriver ENV KEL_GUI_MODE=run
  KEL_GUI_NIB=NoSuchNib KEL_GUI_EXISTING=1 PASS "APP: NSApplication WINDOWS: \n")
