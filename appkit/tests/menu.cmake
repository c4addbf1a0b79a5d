# The system's menu with the submenus of Tcl and of a probe language, once
# each after a second -initApplication; kept on a screenshot of the open menu.
kel_add_gui_test(AppKitMenu.Submenus AppKitMenuDriver ENV KEL_GUI_MODE=submenus
  PASS "AGAIN: Info\\.\\.\\.\\|[^\n]*\\|Help\\.\\.\\.\\|Tcl\\|Perl\nTCL: Open\\.\\.\\.\\|Source\\.\\.\\.\n(.|\n)*submenus: 0 failures")
kel_add_gui_test(AppKitMenu.Screenshot AppKitMenuDriver ENV KEL_GUI_MODE=submenus
  KEL_GUI_SHOT=${CMAKE_BINARY_DIR}/test-home/AppKitMenu.Screenshot/menu.png
  PASS "PNG [0-9]+x[0-9]+ 800x600\\+[0-9]+\\+[0-9]+ (.|\n)*submenus: 0 failures")
set_tests_properties(AppKitMenu.Screenshot PROPERTIES RUN_SERIAL TRUE)

# Scripts: a.tcl, b.txt, c.pl, d.tcl give a, c and d; the bundle's a comes
# after them, once; a raising script is shown and the application goes on.
kel_add_gui_test(AppKitMenu.Scripts AppKitMenuDriver ENV KEL_GUI_MODE=scripts
  PASS "AGAIN: a\\|c\\|d\nLATE: a\\|c\\|d\\|a\nITEM: a.tcl executeScriptFile:\n(.|\n)*A RAN in [^\n]*/Library/Scripts/a.tcl\n(.|\n)*PROBE RAN: c.pl\n(.|\n)*ALERT: Source Tcl Error: d failed(.|\n)*scripts: 0 failures")

# Browser...: the root classes (the item's tag 1), the application (tag 2),
# neither (any other tag); Help...: the system's page given to the opener,
# the alert when the opener fails.
kel_add_gui_test(AppKitMenu.Actions AppKitMenuDriver ENV KEL_GUI_MODE=actions
  KEL_TEST_OPENER=${CMAKE_CURRENT_SOURCE_DIR}/fixtures/fake-sendmail.sh
  PASS "BROWSER ITEM TAG: 1\nTAG 1: \"Browsing: [^\n]*\" path \"root classes[^\n]*\" root [^\n]* key 1\n(.|\n)*TAG 2: \"Browsing: [^\n]*\" path [^\n]* root NSApp key 1\n(.|\n)*TAG 0: [^\n]* key 1\n(.|\n)*OPENED: ARGS: /[^\n]*/KelAppKit.framework/[^\n]*/VantorOmnix.help/Default.html\nEND\n(.|\n)*ALERT: Alert: Could not connect to /[^\n]*/VantorOmnix.help/Default.html\n(.|\n)*actions: 0 failures")
