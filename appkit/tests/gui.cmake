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


# The system's menu goes into each shape of main menu, once.
function(kel_add_menu_test name menu expected)
  kel_add_gui_test(AppKitGui.Menu${name} AppKitGuiDriver
    ENV KEL_GUI_MODE=menu "KEL_GUI_MENU=${menu}" ${ARGN} PASS "${expected}")
endfunction()
kel_add_menu_test(Shell "Info,File,Edit,Windows,Services,Hide,Quit"
  "MENU: Info\\|File\\|Edit\\|Vantor\\|Windows\\|Services\\|Hide\\|Quit\nAGAIN: Info\\|File\\|Edit\\|Vantor\\|Windows\\|Services\\|Hide\\|Quit\n")
kel_add_menu_test(EditOnly "Edit,Services,Quit"
  "MENU: Edit\\|Vantor\\|Services\\|Quit\nAGAIN: Edit\\|Vantor\\|Services\\|Quit\n")
kel_add_menu_test(NoneKnown "Services,Quit" "MENU: Vantor\\|Services\\|Quit\nAGAIN: Vantor\\|Services\\|Quit\n")
kel_add_menu_test(Tools "File,Tools+,Quit" "TOOLS: Existing\\|Vantor\nAGAIN: File\\|Tools\\|Quit\n")
kel_add_menu_test(ToolsWithoutSubmenu "File,Tools,Quit" "MENU: File\\|Vantor\\|Tools\\|Quit\n")
# Kept in the test's folder for people to look at; "-trim" shows where the menu drew.
kel_add_menu_test(Screenshot "Info,File,Edit,Windows"
  "MENU: Info\\|File\\|Edit\\|Vantor\\|Windows\n(.|\n)*PNG [0-9]+x[0-9]+ 800x600\\+0\\+0 "
  KEL_GUI_SHOT=${CMAKE_BINARY_DIR}/test-home/AppKitGui.MenuScreenshot/menu.png)

# An exception in an action is logged and shown, the application goes on;
# without the option it is left to the platform.
kel_add_gui_test(AppKitGui.ExceptionInAction AppKitGuiDriver ENV KEL_GUI_MODE=raise
  PASS "NSGenericException: boom 1\n(.|\n)*ALERT: NSGenericException: boom 1\n(.|\n)*raise: 0 failures")
kel_add_gui_test(AppKitGui.ExceptionInActionNotCaught AppKitGuiDriver ENV KEL_GUI_MODE=raise
  ARGS -ZNCatchExceptionsInSendEvent NO PASS "raise: [0-9]+ failures")
set_property(TEST AppKitGui.ExceptionInActionNotCaught PROPERTY FAIL_REGULAR_EXPRESSION "ALERT:")
