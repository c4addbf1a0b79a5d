"""Python values given to an interpreter that another process publishes:
an executor's arguments travel by copy; its arrays and dictionaries, seen
through proxies, are Python containers."""
import os
import subprocess
import unittest

import KelPy

SERVER = os.environ.get("KEL_TCL_REMOTE_SERVER")
CODE = "list $self $_cmd [info exists sender] [expr {[info exists arg1] ? $arg1 : {-}}]"


class WithServer(unittest.TestCase):
    """The Tcl tests' server, under a name of this process's."""
    @classmethod
    def setUpClass(cls):
        cls.name = "kel-py-remote-test-%s-%d" % (cls.__name__, os.getpid())
        cls.server = subprocess.Popen([SERVER, cls.name], stdout=subprocess.PIPE, text=True)
        line = cls.server.stdout.readline().strip()
        if line != cls.name:
            cls.server.kill()
            raise RuntimeError("server: " + line)

    @classmethod
    def tearDownClass(cls):
        cls.server.kill()
        cls.server.wait()


@unittest.skipUnless(SERVER, "no remote server")
class RemoteArguments(WithServer):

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


@unittest.skipUnless(SERVER, "no remote server")
class RemoteContainers(WithServer):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.client = KelPy.Class.ZNExecutor.alloc().init()
        cls.interp = KelPy.Class.ZNExecutor.connectToRemoteName_interpName_hostName_client_(
            cls.name, "KelTclInterp", None, cls.client)

    @classmethod
    def tearDownClass(cls):
        cls.interp = None
        cls.client.release()
        super().tearDownClass()

    def remote(self, script):
        """The object a Tcl script of the server gives, through its proxy."""
        return self.interp.evalString_(script).objectValue()

    def test_arrays(self):
        a = self.remote("set ::a [NSMutableArray array]\n"
                        "foreach x {x y z} {$::a addObject: $x}\nset ::a")
        self.assertEqual((len(a), a.count(), a[1], a[-1]), (3, 3, "y", "z"))
        self.assertEqual(list(a), ["x", "y", "z"])
        self.assertIn("z", a)
        self.assertEqual(a.index("y"), 1)
        a.append("w")
        a[0] = "X"
        del a[1]
        self.assertEqual(KelPy.py(a), ["X", "z", "w"])
        frozen = self.remote("NSArray arrayWithObject: q")
        self.assertEqual(list(frozen), ["q"])
        with self.assertRaisesRegex(KelPy.KelPyError, "array is not mutable"):
            frozen[0] = "r"

    def test_dictionaries(self):
        d = self.remote("set ::d [NSMutableDictionary dictionary]\n"
                        "$::d setObject: 1 forKey: k\nset ::d")
        self.assertEqual((len(d), d["k"], d.keys()), (1, "1", ["k"]))
        d["l"] = "2"
        del d["k"]
        self.assertEqual(KelPy.py(d), {"l": "2"})
        frozen = self.remote("NSDictionary dictionaryWithObject: v forKey: k")
        self.assertEqual(frozen.items(), [("k", "v")])
        with self.assertRaisesRegex(KelPy.KelPyError, "dictionary is not mutable"):
            frozen["x"] = "y"
        # Other objects stay plain objects.
        self.assertEqual(type(self.remote("NSObject new")).__name__, "KelPyObject")


if __name__ == "__main__":
    unittest.main()
