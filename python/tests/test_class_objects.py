"""Class objects: constructing by calling the class (the constructor map, the
keyword init, class-method constructors inside a pool, the ownership of the
new object), and the class-level operations constructors, subclass,
class_bind, bind, category, rename and forget."""
import ctypes
import pydoc
import re
import unittest

import KelPy
import kelpytest

_objc = ctypes.CDLL(kelpytest.FIXTURES)  # the runtime is among its dependencies
_objc.objc_getClass.restype = ctypes.c_void_p
_objc.objc_getClass.argtypes = [ctypes.c_char_p]
_objc.class_getInstanceVariable.restype = ctypes.c_void_p
_objc.class_getInstanceVariable.argtypes = [ctypes.c_void_p, ctypes.c_char_p]


def address(wrapper):
    return int(re.search(r"0x[0-9a-f]+", repr(wrapper)).group(0), 16)


def has_ivar(class_name, ivar):
    cls = _objc.objc_getClass(class_name.encode())
    return bool(cls and _objc.class_getInstanceVariable(cls, ivar.encode()))


Fixture = KelPy.Class.KelPyCtorFixture
Fixture.constructors("-initWithValue:", "-initWithValue:text:")
Meta = KelPy.lookup("#KelPyCtorFixture")


class Constructing(unittest.TestCase):
    def test_constructor_by_argument_count(self):
        one = Fixture(5)
        self.assertEqual(one.value(), 5)
        two = Fixture(3, "text")
        self.assertEqual((two.value(), two.text()), (3, "text"))
        # The wrapper holds the only reference: alloc's was given back.
        for made in (one, two):
            self.assertEqual(kelpytest.retain_count(address(made)), 1)

    def test_keyword_init(self):
        made = Fixture(7, init="initWithValue:")
        self.assertEqual(made.value(), 7)
        made = Fixture(8, init="-initWithValue:")
        self.assertEqual(made.value(), 8)
        # A class method runs inside a pool of its own; the wrapper keeps the result.
        made = Fixture(9, "pooled", init="+fixtureWithValue:text:")
        self.assertEqual((made.value(), made.text()), (9, "pooled"))
        self.assertEqual(kelpytest.retain_count(address(made)), 1)
        # new... and copy... give their caller a reference; a name that only
        # begins with those letters does not.
        made = Fixture(init="+new")
        self.assertEqual(made.value(), 0)
        self.assertEqual(kelpytest.retain_count(address(made)), 1)
        made = Fixture(11, init="+newsWithValue:")
        self.assertEqual(made.value(), 11)
        self.assertEqual(kelpytest.retain_count(address(made)), 1)

    def test_results_come_back_raw(self):
        strings = KelPy.Class.NSMutableString
        made = strings("abc", init="+stringWithString:")
        self.assertEqual(type(made).__name__, "KelPyStrObject")
        self.assertEqual(str(made), "abc")

    def test_errors(self):
        cases = [
            ((1, 2, 3), {}, KelPy.KelPyError,
             "^no constructor with 3 argument\\(s\\) for class KelPyCtorFixture$"),
            ((), {"other": 1}, KelPy.KelPyError, "^illegal constructor$"),
            ((), {"init": 5}, TypeError, "^init argument is not a string$"),
            ((), {"init": "-"}, KelPy.KelPyError, "^illegal constructor$"),
            ((), {"init": "-initNoSuchThing"}, KelPy.KelPyError,
             "^instances of KelPyCtorFixture do not respond to -initNoSuchThing$"),
            ((1,), {"init": "+noSuchClassMethod:"}, Exception, ""),
        ]
        for args, keywords, error, message in cases:
            with self.subTest(args=args, keywords=keywords):
                with self.assertRaisesRegex(error, message):
                    Fixture(*args, **keywords)
        with self.assertRaisesRegex(KelPy.KelPyError,
                                    "^constructor cannot be invoked for meta-class$"):
            Meta()

    def test_init_releasing_its_receiver_is_repaired(self):
        code = ("import KelPy, kelpytest, re\n"
                "made = KelPy.Class.KelPyCtorFixture(init='initReleasingSelf')\n"
                "address = int(re.search(r'0x[0-9a-f]+', repr(made)).group(0), 16)\n"
                "print(made.value(), kelpytest.retain_count(address), flush=True)\n"
                "del made\n")
        child = kelpytest.run_child(code)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertEqual(child.stdout, "0 1\n")
        self.assertIn("-[KelPyCtorFixture initReleasingSelf] returned a released receiver "
                      "(non-nil) (implementation it is buggy)!!", child.stderr)


class Constructors(unittest.TestCase):
    def test_adding_and_listing(self):
        cls = KelPy.Class.NSObject.subclass("KelPyCOConstructors")
        self.assertEqual(cls.constructors(), ())  # its own only; calls find inherited ones
        listed = cls.constructors("initWithCoder:", "-initWithValue:", "+fixture:with:")
        self.assertEqual(listed, ("+fixture:with:", "-initWithValue:", "+initWithCoder:"))
        with self.assertRaisesRegex(TypeError, "^argument is not a string$"):
            cls.constructors("-init", 5)
        self.assertEqual(cls.constructors()[0], "-init")  # arguments before it stay added
        with self.assertRaisesRegex(TypeError,
                                    "^constructor\\(s\\) cannot be specified for meta-classes$"):
            Meta.constructors("-init")


class Subclassing(unittest.TestCase):
    def test_by_name_with_ivars(self):
        cls = KelPy.Class.NSObject.subclass("KelPyCOByName", "int count; id name;")
        self.assertIs(KelPy.Class.KelPyCOByName, cls)
        made = cls.new()
        self.assertEqual(made["count"], 0)
        made["count"] = 41
        self.assertEqual(made["count"], 41)
        sub = cls.subclass("KelPyCOByNameSub")
        self.assertEqual(sub.superclass(), cls)
        self.assertEqual(sub.new()["count"], 0)

    def test_by_python_class(self):
        class KelPyCOPython:
            """@{ int depth; double weight; } A class with ivars."""
        try:
            KelPy.Class.NSObject.subclass(KelPyCOPython)
        except KelPy.KelPyError:
            pass  # binding may fail; the class stays registered
        self.assertTrue(has_ivar("KelPyCOPython", "depth"))
        self.assertTrue(has_ivar("KelPyCOPython", "weight"))

    def test_errors(self):
        base = KelPy.Class.NSObject
        with self.assertRaisesRegex(TypeError,
                                    "^1st arg must be a class name or a Python class object$"):
            base.subclass(5)
        with self.assertRaisesRegex(TypeError, "^cannot subclass meta-class$"):
            Meta.subclass("KelPyCOMeta")
        with self.assertRaises(KelPy.KelPyError):
            base.subclass("NSObject")
        with self.assertRaises(KelPy.KelPyError):
            base.subclass("not a name")
        with self.assertRaises(KelPy.KelPyError):
            base.subclass("KelPyCOBadIvars", "int ;;; nonsense(")
        # The failed class was disposed of: the name is free again.
        self.assertFalse(_objc.objc_getClass(b"KelPyCOBadIvars"))
        cls = base.subclass("KelPyCOBadIvars", "int fine;")
        self.assertTrue(has_ivar("KelPyCOBadIvars", "fine"))
        self.assertEqual(cls.new()["fine"], 0)


class PythonSide(unittest.TestCase):
    def test_class_statement_names_the_supported_way(self):
        with self.assertRaisesRegex(
                TypeError, r"^KelPy\.Class\.NSObject is an Objective-C class, not a Python base "
                r"class: .*metaclass=KelPy\.BoundType.*KelPy\.Class\.NSObject\.subclass\("):
            class KelPyCOStatement(KelPy.Class.NSObject):
                pass
        # The way it names.
        KelPyCOStatement = KelPy.BoundType("KelPyCOStatement", (), {})
        cls = KelPy.Class.NSObject.subclass(KelPyCOStatement)
        self.assertIs(KelPy.Class.KelPyCOStatement, cls)

    def test_paired_instance_and_its_method_print_both_sides(self):
        class Point:
            def double_(self, a):
                return a * 2
        cls = KelPy.Class.NSObject.subclass("KelPyCOReprPoint")
        cls.class_bind(Point)
        o = cls.new()
        self.addCleanup(o.release)
        p = KelPy.py(o)
        self.assertRegex(repr(p), r"^\{<.*Point object at 0x[0-9a-f]+>=<KelPyCOReprPoint: 0x[0-9a-f]+>\}$")
        shown = re.escape(re.search(r"<KelPyCOReprPoint: 0x[0-9a-f]+>", repr(p)).group(0))
        m = p.double_
        self.assertRegex(repr(m), r"^\[<bound method .*Point\.double_ of %s> --> %s\]$"
                         % (re.escape(repr(p)), shown))
        # Otherwise the method is Python's.
        self.assertEqual((m(21), m.__name__, m == p.double_), (42, "double_", True))
        self.assertIs(m.__self__, p)
        self.assertEqual(hash(m), hash(p.double_))

    def test_help_shows_the_class_and_its_methods(self):
        text = pydoc.render_doc(Fixture)
        self.assertIn("Objective-C class KelPyCtorFixture (superclasses: NSObject)", text)
        self.assertRegex(text, r"Class methods:\n(.*\n)*.*\+ \(id\)fixtureWithValue:\(int\)")
        self.assertRegex(text, r"Instance methods:\n(.*\n)*.*- \(int\)value;")
        self.assertNotIn("__origin__", text)
        self.assertEqual(Fixture.__doc__.rstrip(), pydoc.getdoc(Fixture))
        self.assertRegex(Meta.__doc__, r"^Objective-C metaclass KelPyCtorFixture")
        self.assertEqual(type(Fixture).__doc__.splitlines()[0], "Vantor-Python class object")

    def test_creating_a_class_asks_no_loader_for_its_name(self):
        asked = []
        loader = KelPy.load_class
        KelPy.load_class = asked.append
        try:
            KelPy.Class.NSObject.subclass("KelPyCONotLoaded")
            KelPy.Class.NSObject.subclass(KelPy.BoundType("KelPyCONotLoadedPy", (), {}))
        finally:
            KelPy.load_class = loader
        self.assertEqual(asked, [])


THREADS = r"""
import threading, KelPy
def twice(self, x):
    return x * 2
def define(k):
    for j in range(20):
        name = "KelPyCOThread%d_%d" % (k, j)
        KelPy.Class.NSObject.subclass(KelPy.BoundType(name, (), {"twice_": twice}))
        made = getattr(KelPy.Class, name).new()
        assert made.twice_(j) == 2 * j
        made.release()
threads = [threading.Thread(target=define, args=(k,)) for k in range(3)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print("defined")
"""


LOCK_WAIT = r"""
import ctypes, threading, time, KelPy
core = ctypes.CDLL(next(line.split()[-1] for line in open("/proc/self/maps")
                        if line.rstrip().endswith("/libKelCore.so")))
locked = threading.Event()
def holder():
    core.ZNMethod_Lock()  # ctypes gives the GIL up during the call
    locked.set()
    time.sleep(0.3)
    core.ZNMethod_Unlock()  # reached only with the GIL back
thread = threading.Thread(target=holder)
thread.start()
locked.wait()
KelPy.Info.methods(KelPy.Class.NSValue, "*")  # waits for the lock
thread.join()
print("listed")
"""


class Threads(unittest.TestCase):
    def test_waiting_for_the_method_lock_gives_up_the_gil(self):
        child = kelpytest.run_child(LOCK_WAIT, timeout=60)
        self.assertEqual((child.returncode, child.stdout), (0, "listed\n"), child.stderr)

    def test_classes_defined_on_several_threads_at_once(self):
        # A thread that waited for the GIL while it held the core's lock,
        # and one that waited for the lock with the GIL, hung for good.
        child = kelpytest.run_child(THREADS, timeout=60)
        self.assertEqual((child.returncode, child.stdout), (0, "defined\n"), child.stderr)


class Operations(unittest.TestCase):
    def test_rename(self):
        cls = KelPy.Class.NSObject.subclass("KelPyCOBeforeRename")
        cls.rename("KelPyCOAfterRename")
        self.assertEqual(str(cls), "KelPyCOAfterRename")
        self.assertIs(KelPy.Class.KelPyCOAfterRename, cls)
        with self.assertRaises(KelPy.KelPyError):
            cls.rename("NSObject")
        with self.assertRaisesRegex(TypeError, "^cannot rename meta-class$"):
            Meta.rename("KelPyCOMetaRename")

    def test_forget(self):
        cls = KelPy.Class.NSObject.subclass("KelPyCOForget")
        self.assertIsNone(cls.forget())
        self.assertIsNone(cls.forget([]))
        for bad, message in ((5, "^selector list is not a list$"),
                             ("description", "^selector list is not a list$"),
                             ([5], "^selector name is not a string$")):
            with self.assertRaisesRegex(TypeError, message):
                cls.forget(bad)
        with self.assertRaises(KelPy.KelPyError):
            KelPy.Class.NSObject.forget(["description"])  # compiled methods stay

    def test_sending_a_forgotten_method(self):
        # The method was sent once (so it is cached) before it is forgotten;
        # the Python name differs from the selector, so nothing forwards it.
        code = ("import KelPy\n"
                "cls = KelPy.Class.NSObject.subclass('KelPyCOForgotten')\n"
                "class KelPyCOForgotten:\n"
                "    def py_text(self):\n"
                "        '-(char *)text;'\n"
                "        return 'hi'\n"
                "cls.class_bind(KelPyCOForgotten)\n"
                "o = cls.new()\n"
                "print(o.text(), flush=True)\n"
                "cls.forget(['text'])\n"
                "for direct in (1, 0):\n"
                "    KelPy.Config.direct_invoke = direct\n"
                "    try:\n"
                "        o.text()\n"
                "    except KelPy.KelPyError as e:\n"
                "        print('does not respond' in str(e), flush=True)\n")
        child = kelpytest.run_child(code)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertEqual(child.stdout, "hi\nTrue\nTrue\n")

    def test_binding_arguments(self):
        cls = KelPy.Class.NSObject.subclass("KelPyCOBindArgs")

        class Plain:
            pass
        prefix = "^class_bind\\(class\\[,ivars,methods\\]\\): "
        for args, message in (((5,), "class arg must be a Python class"),
                              ((Plain, 5), "ivars must be a list"),
                              ((Plain, None, 5), "methods must be a list")):
            with self.assertRaisesRegex(TypeError, prefix + message):
                cls.class_bind(*args)
        with self.assertRaisesRegex(TypeError, "^cannot bind meta-class$"):
            Meta.class_bind(Plain)
        for ivars in (["a", "b"], "*", None):
            try:
                cls.class_bind(Plain, ivars)
            except KelPy.KelPyError:
                pass  # the arguments were accepted; binding itself may refuse
        with self.assertRaisesRegex(TypeError, "^protocol list is not a list$"):
            cls.category("Named", {}, 5)

    def test_class_side_lookup(self):
        # The class's own table hides nothing of the generic lookup it lacks.
        self.assertEqual(Fixture.msg_send("new").value(), 0)
        self.assertEqual(repr(Fixture.alloc), "KelPy.Class.KelPyCtorFixture.alloc(...)")
        self.assertIn("Synopsis: c.constructors(sel, ...)", Fixture.constructors.__doc__)
        self.assertEqual(Fixture.superclass(), KelPy.Class.NSObject)


if __name__ == "__main__":
    unittest.main()
