"""Module AppKit: its argument errors, and applications run in child
processes under the test run's Xvfb (run does not return until the
application ends, so each child ends it with sys.exit)."""
import os
import subprocess
import sys
import textwrap
import unittest

import AppKit
import KelPy

NIB = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                   "..", "..", "appkit", "tests", "fixtures", "ZNApplication.xib")


def display():
    folder = os.environ.get("KEL_XVFB_DIR")
    if not folder:
        return os.environ.get("DISPLAY")
    with open(os.path.join(folder, "display")) as f:
        return ":" + f.read().strip()


def child(code):
    """Runs the code in a new python3 on the display; its output."""
    env = dict(os.environ, DISPLAY=display() or "", KEL_TEST_ALERTS="log")
    script = "import AppKit, KelPy, sys, time\nNIB = %r\n" % NIB + textwrap.dedent(code)
    done = subprocess.run([sys.executable, "-u", "-c", script, "-GSSuppressAppIcon", "YES"],
                          env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=60)
    return done.stdout


def child_file(code, *args):
    """Runs the code as a script file of a new python3, with arguments; its
    output, or the timeout's report."""
    # No option before the file: as "python3 app.py" is typed.
    env = dict(os.environ, DISPLAY=display() or "", KEL_TEST_ALERTS="log",
               PYTHONUNBUFFERED="1")
    path = os.path.join(os.environ.get("KEL_TEST_HOME", "."), "app.py")
    with open(path, "w") as f:
        f.write("import AppKit, KelPy, sys\n" + textwrap.dedent(code))
    try:
        done = subprocess.run([sys.executable, path] + list(args), env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, timeout=30)
    except subprocess.TimeoutExpired as e:
        return "TIMEOUT: %s" % e.output
    return done.stdout


class Arguments(unittest.TestCase):
    def test_module(self):
        self.assertEqual(AppKit.load(), 1)
        self.assertEqual(AppKit.__version__, "5.1r2")
        self.assertEqual([n for n in ("load", "run", "after", "browse", "interact")
                          if callable(getattr(AppKit, n, None))],
                         ["load", "run", "after", "browse", "interact"])

    def test_bad_arguments_come_before_any_application(self):
        cases = [
            (dict(command=3), TypeError, "command arg is not callable"),
            (dict(clazz=KelPy.Class.NSObject), ValueError, "class is not an NSApplication"),
            (dict(clazz=KelPy.Class.NSObject.new()), TypeError, "class arg is not a class"),
            (dict(nib=5), TypeError, "nib arg is not a string"),
        ]
        for keywords, error, message in cases:
            with self.subTest(keywords=keywords):
                with self.assertRaises(error) as caught:
                    AppKit.run(**keywords)
                self.assertEqual(str(caught.exception), message)
        with self.assertRaises(TypeError) as caught:
            AppKit.after(3)
        self.assertEqual(str(caught.exception), "arg 1 must be callable")
        self.assertRaises(TypeError, AppKit.after, print, "soon")

    def test_browse_outside_an_application(self):
        # The browser loads, but opens no window while no application runs.
        self.assertEqual(AppKit.browse(), KelPy.nil)


@unittest.skipUnless(display(), "no display")
class Applications(unittest.TestCase):
    def test_after_runs_later_and_errors_are_reported(self):
        out = child("""
            def late():
                print("late: %d" % (time.time() - t0 >= 0.45))
                sys.exit(0)
            def bad():
                raise ValueError("from a callable")
            def next_pass():
                print("next pass")
            def start():
                global t0
                t0 = time.time()
                AppKit.after(late, 0.5)
                AppKit.after(bad)
                AppKit.after(next_pass)
                print("started")
            AppKit.run(command=start, nib=NIB)
            print("run returned")
        """)
        self.assertRegex(out, r"started\n(.|\n)*\] from a callable\n"
                              r"  while executing: <function bad at 0x[0-9a-f]+>\n"
                              r"ALERT: Exec Py Error: (.|\n)*next pass(.|\n)*late: 1\n", out)

    def test_browse_opens_a_browser(self):
        out = child("""
            def start():
                b = AppKit.browse(KelPy.Class.NSObject, "subclasses:NSResponder")
                print("title: %s" % b.window().title())
                print("path: %s" % b.pathFromColumn_(0).description())
                AppKit.browse(None, "no such category")
                sys.exit(0)
            AppKit.run(command=start, nib=NIB)
        """)
        self.assertIn("title: Browsing: NSObject\n", out)
        self.assertIn("path: subclasses:NSResponder/subclasses\n", out)
        self.assertIn('ALERT: : Could not select path "no such category".\n', out)

    def test_class_and_missing_nib(self):
        out = child("""
            try:
                AppKit.run(nib="NoSuchNib")
            except KelPy.KelPyError as e:
                print("raised:", e)
        """)
        self.assertIn("raised: Could not load nib NoSuchNib\n", out)

    def test_script_file_without_nib(self):
        # The script's arguments are its own, not documents to open; without
        # a nib the application has the system's, with the system's menu.
        out = child_file("""
            def report():
                app = KelPy.Class.NSApplication.sharedApplication()
                menu = app.mainMenu()
                items = [menu.itemAtIndex_(i) for i in range(menu.numberOfItems())]
                print("args: %s" % " ".join(sys.argv[1:3]))
                print("menu: %s" % "|".join(str(i.title()) for i in items))
                print("quits: %d" % any(str(i.action()) == "terminate:" for i in items))
                sys.exit(0)
            AppKit.run(command=report)
        """, "notes.txt", "other", "-GSSuppressAppIcon", "YES")
        self.assertIn("args: notes.txt other\n", out)
        self.assertRegex(out, r"menu: Info\|Edit\|Vantor\|Windows\|Services\|Hide\|Quit [^\n]+\n"
                              r"quits: 1\n")

    def test_a_scripts_own_application_class_starts_with_the_default_nib(self):
        out = child("""
            def report():
                app = KelPy.Class.NSApplication.sharedApplication()
                menu = app.mainMenu()
                print("class: %s menu: %d" % (app.className(), menu.numberOfItems()))
                sys.exit(0)
            AppKit.run(command=report, clazz=KelPy.Class.ZNApplication.subclass("MyPyApp"))
        """)
        self.assertRegex(out, r"class: MyPyApp menu: [1-9]")

    def test_interact_opens_a_window_that_evaluates(self):
        out = child("""
            def check():
                window = KelPy.Class.NSApplication.sharedApplication().keyWindow()
                interactor = window.delegate()
                interactor.inputComplete_("6*7\\n")
                print("TEXT: %s" % interactor.commandText().string())
                sys.exit(0)
            def start():
                AppKit.interact()
                AppKit.after(check)
            AppKit.run(command=start, nib=NIB)
        """)
        self.assertRegex(out, r"TEXT: (.|\n)*\b42\n", out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
