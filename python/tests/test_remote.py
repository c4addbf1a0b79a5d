"""Python values given to an interpreter that another process publishes:
an executor's arguments travel by copy."""
import os
import subprocess
import unittest

import KelPy

SERVER = os.environ.get("KEL_TCL_REMOTE_SERVER")
CODE = "list $self $_cmd [info exists sender] [expr {[info exists arg1] ? $arg1 : {-}}]"


@unittest.skipUnless(SERVER, "no remote server")
class RemoteArguments(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.name = "kel-py-remote-test-%d" % os.getpid()
        cls.server = subprocess.Popen([SERVER, cls.name], stdout=subprocess.PIPE, text=True)
        line = cls.server.stdout.readline().strip()
        if line != cls.name:
            cls.server.kill()
            raise RuntimeError("server: " + line)

    @classmethod
    def tearDownClass(cls):
        cls.server.kill()
        cls.server.wait()

    def setUp(self):
        self.executor = KelPy.Class.ZNExecutor.alloc().init()
        self.executor.setConnectionName_(self.name)
        self.executor.setInterpName_("KelTclInterp")
        self.executor.setSourceCode_(CODE)

    def tearDown(self):
        self.executor.release()

    def run_with(self, arguments):
        return self.executor.executeCodeWithArgs_(arguments).stringValue()

    def test_python_sequences_arrive_with_their_elements(self):
        # A list went as a Python object, which has no coding of its own,
        # and arrived as nothing.
        expected = "r s 0 {b c}"
        self.assertEqual(self.run_with(KelPy.obj(["r", "s", "a", "b c"])), expected)
        self.assertEqual(self.run_with(["r", "s", "a", "b c"]), expected)
        self.assertEqual(self.run_with(("r", "s", "x")), "r s 1 -")

    def test_values_without_a_copy_are_refused_clearly(self):
        class Plain:
            pass
        looped = ["r", "s"]
        looped.append(looped)
        for value, reason in ((Plain(), "cannot send a Python Plain by copy: it has no "
                               "Foundation form"),
                              (looped, "cannot send a Python list by copy: recursive "
                               "Python object")):
            with self.subTest(reason):
                with self.assertRaises(KelPy.KelPyException) as caught:
                    self.run_with(value)
                self.assertEqual(caught.exception.args[2], reason)
        # The connection goes on serving.
        self.assertEqual(self.run_with(["r", "s", "a", "ok"]), "r s 0 ok")


if __name__ == "__main__":
    unittest.main()
