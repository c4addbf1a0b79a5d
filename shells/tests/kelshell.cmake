# KelShell.app under Xvfb, its windows and menus read by the probe.
set(_shell $<TARGET_FILE:KelShell>)
set(_menu "MAIN MENU: Info\\|Edit\\|Vantor\\|Windows\\|Services\\|Hide\\|Quit\n")

# Without files and without a favourite language: one window, the panel asking for one.
kel_add_probe_test(KelShell.NoFiles ${_shell}
  PASS "WINDOW: [^\n]*\"Interpreter\" modal\nWINDOWS: 1\n${_menu}")
# Edit's Find submenu, its items sent to the text finder along the responder chain.
kel_add_probe_test(KelShell.FindMenu ${_shell} ENV KEL_PROBE_FIND=1
  PASS "${_menu}(.|\n)*FIND: Find\\.\\.\\.=orderFrontFindPanel: f\\|Find Next=findNext: g\\|Find Previous=findPrevious: d\\|Use Selection for Find=enterSelection: e\n")
# Tcl chosen in the panel: the interactor window; a command's result in its
# transcript, and the window and the open system's menu on a screenshot.
kel_add_probe_test(KelShell.Interactor ${_shell} ENV KEL_PROBE_CHOOSE=t
  "KEL_PROBE_COMMAND=expr {6 * 7}"
  KEL_PROBE_SHOT=${CMAKE_BINARY_DIR}/test-home/KelShell.Interactor/shot
  PASS "LANGUAGES: Tcl\nWINDOW: ZNWInteractor [^\n]*\nWINDOWS: 1\n${_menu}Vantor: [^\n]*\\|Tcl\nTRANSCRIPT: 42\n(.|\n)*REGION window [0-9]+x[0-9]+\\+[0-9]+\\+[0-9]+ colours=[1-9][0-9]*\nREGION menu [^\n]* colours=[1-9][0-9]+\n")
# A ".tcl" file: its editor window and no empty interactor; run, its output in the transcript.
kel_add_probe_test(KelShell.OpenTcl ${_shell} ARGS @HOME@/files/hello.tcl ENV KEL_PROBE_RUN=1
  KEL_PROBE_SHOT=${CMAKE_BINARY_DIR}/test-home/KelShell.OpenTcl/shot
  PASS "LANGUAGES: Tcl\nWINDOW: ZNEditWInteractor [^\n]*hello.tcl[^\n]*\nWINDOWS: 1\n(.|\n)*EDITING: hello.tcl\nTRANSCRIPT: [^\n]*string cat answer [^\n]*\nanswer42\n(.|\n)*REGION window [0-9x+]+ colours=[1-9][0-9]+\n")
# -GSFilePath naming a path with a space and a non-ASCII character.
kel_add_probe_test(KelShell.FilePath ${_shell} ARGS -GSFilePath "@HOME@/files/with space é.tcl"
  ENV KEL_PROBE_RUN=1 PASS "WINDOWS: 1\n(.|\n)*EDITING: with space é.tcl\nTRANSCRIPT: [^\n]*\nanswer42\n")
# Refused before any language loads: an unknown extension, a missing file, a folder.
kel_add_probe_test(KelShell.Refused ${_shell}
  ARGS @HOME@/files/notes.xyz @HOME@/files/missing.tcl @HOME@/files/folder.tcl
  ENV KEL_PROBE_BELLS=3 KEL_BELL_LISTENER=$<TARGET_FILE:bell-listener>
  PASS "Unknown file extension \"xyz\"\n(.|\n)*refused \"[^\"]*notes.xyz\" \\(beep\\)\n(.|\n)*missing.tcl\": no such file\n(.|\n)*folder.tcl\": not a regular file\n(.|\n)*LANGUAGES: \nWINDOWS: 0\n(.|\n)*BELLS: 3\n")
kel_add_probe_test(KelShell.Unreadable ${_shell} ARGS @HOME@/files/secret.tcl
  ENV "KEL_SKIP_AS_ROOT=root reads every file"
  PASS "secret.tcl\": not readable\n(.|\n)*refused [^\n]*\\(beep\\)\n(.|\n)*LANGUAGES: \nWINDOWS: 0\n")
# Without the Perl framework: the interactor's panel says it could not load
# it and stays open; Tcl chosen then works, and a command needing Perl says
# so in the transcript, which keeps the commands typed before and after it.
set(_hidden KEL_HIDE_FRAMEWORK=KelPerl KEL_FRAMEWORKS=${CMAKE_BINARY_DIR}/Frameworks)
kel_add_probe_test(KelShell.MissingFramework ${_shell} ENV ${_hidden} "KEL_PROBE_CHOOSE=l t t"
  "KEL_PROBE_TYPE=expr {6 * 7}|ZNInterp getDefaultInterpForLanguageName: Perl|expr {7 * 8}"
  KEL_PROBE_SHOT=${CMAKE_BINARY_DIR}/test-home/KelShell.MissingFramework/shot
  PASS "ALERT: : Could not load KelPerl framework\n(.|\n)*CHOSE t: Load Python\\.\\.\\.\\|Tcl\\|Load Perl\\.\\.\\.\\|Load WebScript\\.\\.\\.\\|Remote\\.\\.\\.\\|Cancel\n(.|\n)*LANGUAGES: Tcl\nWINDOW: ZNWInteractor [^\n]*\nWINDOWS: 1\n(.|\n)*TRANSCRIPT: [^\n]*\n42\n[^\n]*Perl\ncould not load KelPerl framework\n[^\n]*\n56\n(.|\n)*HISTORY: expr {6 \\* 7}\\|ZNInterp getDefaultInterpForLanguageName: Perl\\|expr {7 \\* 8}\n(.|\n)*REGION window [0-9x+]+ colours=[1-9][0-9]+\n")
# A ".pl" file without the Perl framework: a beep, the logged reason, no window.
kel_add_probe_test(KelShell.MissingFrameworkFile ${_shell} ARGS @HOME@/files/hello.pl
  ENV ${_hidden} KEL_PROBE_BELLS=1 KEL_BELL_LISTENER=$<TARGET_FILE:bell-listener>
  PASS "could not load KelPerl framework\n(.|\n)*refused \"[^\"]*hello.pl\" \\(beep\\)\n(.|\n)*LANGUAGES: \nWINDOWS: 0\n(.|\n)*BELLS: 1\n")
