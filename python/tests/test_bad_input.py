"""Bad input never crashes: every module function, wrapper method and slot
called with bad arguments in child python3 processes raises a Python
exception or returns, and a script that leaves wrappers in Objective-C
collections exits cleanly."""
import os
import subprocess
import sys
import unittest

import kelpytest

HERE = os.path.dirname(os.path.abspath(__file__))


def run_batch(batch):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([env.get("PYTHONPATH", ""), HERE])
    return subprocess.run([sys.executable, os.path.join(HERE, "badinput.py"), batch], env=env,
                          capture_output=True, text=True, timeout=300)


class BadInput(unittest.TestCase):
    def check(self, batch):
        child = run_batch(batch)
        self.assertEqual(child.returncode, 0, "signal or failure:\n" + child.stdout[-2000:]
                         + child.stderr[-2000:])
        self.assertEqual(child.stdout, "done\n")

    def test_module_functions(self):
        self.check("module")

    def test_wrapper_methods(self):
        self.check("methods")

    def test_wrapper_slots(self):
        self.check("slots")

    def test_module_functions_on_several_threads(self):
        self.check("threads")

    def test_sends_and_method_objects(self):
        self.check("sends")

    def test_helpers_and_class_objects(self):
        self.check("helpers")

    def test_c_pointers_and_types(self):
        self.check("ctypes")

    def test_foundation_wrapper_slots(self):
        # Wrong index types, mutations of immutable objects, huge repeat
        # counts, NaN comparisons and misbehaving elements in a sort.
        self.check("containers")

    def test_objects_that_answer_sends_wrongly(self):
        # A signature that is no signature, a -retain that raises as the
        # object is wrapped or put into a collection, one written in Python,
        # and an exception that cannot tell its name: each is a Python error.
        child = kelpytest.run_child(
            "import KelPy, kelpytest\n"
            "def sig(self, s):\n"
            "    '-(id)methodSignatureForSelector:(SEL)s;'\n"
            "    return KelPy.Class.NSObject.new()\n"
            "def retain(self):\n"
            "    '-(id)retain;'\n"
            "    return self\n"
            "def name(self):\n"
            "    '-(id)name;'\n"
            "    raise ValueError('no name')\n"
            "def fail(self):\n"
            "    '-(void)fail;'\n"
            "    self.msg_send('raise')\n"
            "KelPy.Class.NSObject.subclass('KelPyBadSig').category([sig])\n"
            "KelPy.Class.NSObject.subclass('KelPyPyRetain').category([retain])\n"
            "KelPy.Class.NSException.subclass('KelPyNameless').category([name, fail])\n"
            "raising = KelPy.Class.KelPyFixtureRaisingRetain\n"
            "o = raising.new()\n"
            "nameless = KelPy.Class.KelPyNameless.exceptionWithName_reason_userInfo_('x', 'y', None)\n"
            "def refused(f):\n"
            "    try:\n"
            "        f()\n"
            "    except (KelPy.KelPyError, KelPy.KelPyException) as e:\n"
            "        return str(e).split('\\n')[0]\n"
            "print(refused(lambda: KelPy.Class.KelPyBadSig.new().noSuch()))\n"
            "print(refused(lambda: KelPy.Class.KelPyPyRetain.new()))\n"
            "print(refused(nameless.fail))\n"
            "kelpytest.raise_on_retain(True)\n"
            "print(refused(raising.new))\n"
            "print(refused(lambda: KelPy.obj([o])))\n"
            "print(refused(lambda: KelPy.obj({'k': o})))\n"
            "kelpytest.raise_on_retain(False)\n"
            "print(KelPy.obj([o, o]).count())\n")
        self.assertEqual(child.returncode, 0, child.stderr)
        lines = child.stdout.splitlines()
        self.assertEqual(len(lines), 7, child.stdout)
        self.assertRegex(lines[0], r"^<KelPyBadSig:0x[0-9a-f]+> does not respond to noSuch "
                         r"\(-methodSignatureForSelector: answered an object of class NSObject, "
                         r"not a method signature\)$")
        self.assertEqual(lines[1], "ZNTypeConversionException: a -retain written in Python "
                         "cannot run: calling it retains its receiver")
        self.assertRegex(lines[2], r"^\(<KelPyNameless: 0x[0-9a-f]+>, '', ''\)$")
        self.assertEqual(lines[3], "KelPyFixtureException: retain refused")
        self.assertEqual(lines[4:], ["retain refused", "retain refused", "2"])

    def test_proxies_left_in_collections_at_exit(self):
        # With lists and dictionaries converted, the values inside that
        # have no Objective-C form go as proxies into the arrays made.
        child = kelpytest.run_child(
            "import re, KelPy, kelpytest\n"
            "kept = KelPy.obj([[object(), 'x'], {'k': object()}])\n"
            "found = re.search(r'0x([0-9a-f]+)>$', repr(kept))\n"
            "if type(kept).__name__ == 'KelPySeqObject' and found:\n"
            "    kelpytest.keep(int(found.group(1), 16))\n",
            "-ZNPy_Py2Id", "4")
        self.assertEqual(child.returncode, 0, child.stderr)

    def test_wrappers_left_in_collections_at_exit(self):
        child = kelpytest.run_child(
            "import KelPy, kelpytest\n"
            "objects = [kelpytest.new(n) for n in ('NSObject', 'NSMutableArray')]\n"
            "wrappers = [kelpytest.wrap(a) for a in objects]\n"
            "for a in objects + [kelpytest.string('kept')]:\n"
            "    kelpytest.keep(a)\n"
            "    kelpytest.release(a)\n"
            "data = KelPy.obj(b'kept in a global')\n")
        self.assertEqual(child.returncode, 0, child.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
