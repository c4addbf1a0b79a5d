"""The module's helper objects: Class with its autoload, Protocol, Config and
its aliases, super and ex inside and outside a script method's frame, and
the public names that "from KelPy import *" takes."""
import ctypes
import importlib.abc
import importlib.util
import os
import sys
import unittest

import KelPy
import kelpytest

_fixtures = ctypes.CDLL(kelpytest.FIXTURES)
_Body = ctypes.CFUNCTYPE(None)
_fixtures.KelPyFixture_InMethodFrame.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int,
                                                 _Body]
_objc = _fixtures  # the runtime is among its dependencies
_objc.objc_getClass.restype = ctypes.c_void_p
_objc.objc_getClass.argtypes = [ctypes.c_char_p]
_fixtures.KelPyFixture_LookUpClassOnThread.restype = ctypes.c_void_p
_fixtures.KelPyFixture_LookUpClassOnThread.argtypes = [ctypes.c_char_p]


def in_method_frame(receiver, class_name, depth, body):
    """Runs body() while the frame {receiver, class, depth} is the thread's
    current script-method frame; what it returned or raised."""
    outcome = []

    def run():
        try:
            outcome.append((True, body()))
        except Exception as error:  # noqa: BLE001 (handed back to the test)
            outcome.append((False, error))

    _fixtures.KelPyFixture_InMethodFrame(receiver, class_name.encode(), depth, _Body(run))
    ok, value = outcome[0]
    if not ok:
        raise value
    return value


class SourceFinder(importlib.abc.MetaPathFinder, importlib.abc.Loader):
    """Modules made from source texts held here, nothing on disk."""

    def __init__(self, sources):
        self.sources = sources

    def find_spec(self, name, path, target=None):
        if name in self.sources:
            return importlib.util.spec_from_loader(name, self)
        return None

    def create_module(self, spec):
        return None

    def exec_module(self, module):
        exec(self.sources[module.__name__], module.__dict__)


class ClassHelper(unittest.TestCase):
    def setUp(self):
        self.asked = []
        self.saved = KelPy.load_class

    def tearDown(self):
        KelPy.load_class = self.saved

    def recording_loader(self, define=False):
        def load_class(name):
            self.asked.append(name)
            if define:
                KelPy.Class.NSObject.subclass(name)
            raise ImportError(name)
        KelPy.load_class = load_class

    def test_classes_by_name(self):
        self.assertIs(KelPy.Class.NSObject, KelPy.lookup("NSObject"))
        for name in ("nil", "NIL", "Nil"):
            self.assertIs(getattr(KelPy.Class, name), KelPy.nil)
        members = KelPy.Class.__members__
        self.assertIsInstance(members, list)
        self.assertIn("NSObject", members)
        self.assertIn("KelPyCtorFixture", members)
        self.assertFalse(hasattr(KelPy.Class, "__wrapped__"))

    def test_unknown_class_asks_the_autoload_chain_first(self):
        self.recording_loader()
        with self.assertRaisesRegex(AttributeError,
                                    r"^no class 'KelPyNoSuchClass' \(cannot autoload\)$"):
            KelPy.Class.KelPyNoSuchClass
        self.assertEqual(self.asked, ["KelPyNoSuchClass"])

    def test_loader_defining_the_class(self):
        self.recording_loader(define=True)
        loaded = KelPy.Class.KelPyLoadedByHelper
        self.assertEqual(str(loaded), "KelPyLoadedByHelper")
        self.assertIs(KelPy.Class.KelPyLoadedByHelper, loaded)
        self.assertEqual(self.asked, ["KelPyLoadedByHelper"])

    def test_only_plain_names_reach_the_loader(self):
        self.recording_loader()
        for name in ("os;x", "a.b", "__import__('os')", "x y", "", "NSObject\0x"):
            with self.assertRaises(AttributeError):
                getattr(KelPy.Class, name)
        self.assertEqual(self.asked, [])

    def test_default_loader_imports_the_module_of_that_name(self):
        finder = SourceFinder({
            "KelPyAutoloadedA": "import KelPy\nKelPy.Class.NSObject.subclass('KelPyAutoloadedA')\n",
            "KelPyAutoloadedB": "import KelPy\nKelPy.Class.NSObject.subclass('KelPyAutoloadedB')\n",
            "KelPyAutoloadedEmpty": "",
        })
        sys.meta_path.insert(0, finder)
        try:
            self.assertEqual(str(KelPy.Class.KelPyAutoloadedA), "KelPyAutoloadedA")
            self.assertIn("KelPyAutoloadedA", sys.modules)
            # The runtime's own lookup reaches the chain as well.
            self.assertTrue(_objc.objc_getClass(b"KelPyAutoloadedB"))
            self.assertEqual(str(KelPy.Class.KelPyAutoloadedB), "KelPyAutoloadedB")
            # A module that defines no class: Nil, and the next loader asked.
            self.assertFalse(_objc.objc_getClass(b"KelPyAutoloadedEmpty"))
            self.assertIsNone(sys.exc_info()[1])
        finally:
            sys.meta_path.remove(finder)
        self.assertIs(KelPy.load_class("os"), os)
        with self.assertRaises(ImportError):
            KelPy.load_class("KelPyNoSuchModule")
        with self.assertRaises(TypeError):
            KelPy.load_class(3)

    def test_loader_runs_for_a_lookup_on_another_thread(self):
        # This thread waits in C without the GIL; the loader takes it there.
        self.recording_loader(define=True)
        found = _fixtures.KelPyFixture_LookUpClassOnThread(b"KelPyLoadedOnThread")
        self.assertTrue(found)
        self.assertEqual(self.asked, ["KelPyLoadedOnThread"])
        self.assertEqual(str(KelPy.Class.KelPyLoadedOnThread), "KelPyLoadedOnThread")

    def test_failing_loader_is_reported_and_cleared(self):
        code = ("import KelPy\n"
                "def load_class(name):\n"
                "    raise RuntimeError('broken loader')\n"
                "KelPy.load_class = load_class\n"
                "try:\n"
                "    KelPy.Class.KelPyBrokenLoad\n"
                "except AttributeError as error:\n"
                "    print('raised', error, flush=True)\n")
        child = kelpytest.run_child(code)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertIn("ERROR while autoloading KelPyBrokenLoad\n", child.stdout)
        self.assertIn("RuntimeError'>: broken loader\nTB: <traceback", child.stdout)
        self.assertIn("raised no class 'KelPyBrokenLoad' (cannot autoload)", child.stdout)


class ProtocolHelper(unittest.TestCase):
    def test_protocols_by_name(self):
        protocol = KelPy.Protocol.NSCoding
        self.assertEqual(str(protocol), "NSCoding")
        self.assertIs(KelPy.Protocol.NSCoding, protocol)
        members = KelPy.Protocol.__members__
        self.assertIsInstance(members, list)
        self.assertIn("NSCoding", members)
        with self.assertRaisesRegex(AttributeError, "^no protocol 'KelPyNoSuchProtocol'$"):
            KelPy.Protocol.KelPyNoSuchProtocol

    def test_members_list_protocols_scripts_define(self):
        # Only protocols that classes adopt were listed.
        KelPy.cdefine("@protocol KelPyHPBase - (int)base; @end\n"
                      "@protocol KelPyHPMore <KelPyHPBase> + (id)more; @end")
        self.assertEqual(str(KelPy.Protocol.KelPyHPMore), "KelPyHPMore")
        members = KelPy.Protocol.__members__
        self.assertEqual([m for m in members if m.startswith("KelPyHP")],
                         ["KelPyHPBase", "KelPyHPMore"])
        self.assertEqual(members.count("NSCoding"), 1)


class ConfigHelper(unittest.TestCase):
    ALIASES = {
        "message_trace": "Trace", "class_redefine_ok": "ClassRedefineOk",
        "protocol_redefine_ok": "ProtocolRedefineOk",
        "method_description_check": "CheckMethodDescription", "expert": "Expert",
        "runtime_type_check": "RuntimeTypeCheck", "bad_object_check": "BadObjectCheck",
        "overload": "Py_Overload", "auto_convert": "Py_AutoConvert",
        "cx_id2py_level": "Py_Id2Py", "cx_py2id_level": "Py_Py2Id", "cx_raw": "Py_RawReturn",
        "selmap": "Py_SelectorMap", "selmap_auto_collect": "SelectorAutoCollect",
        "direct_invoke": "Py_DirectInvoke", "coerce_args": "Py_CoerceArgs",
        "old_cfun": "Py_OldCFun",
    }
    DEFAULTS = {"Py_DirectInvoke": 1, "Py_CoerceArgs": 1, "Py_OldCFun": 0, "Py_Overload": 1,
                "Py_AutoConvert": 0, "Py_Id2Py": 3, "Py_Py2Id": 3, "Py_RawReturn": 1,
                "Py_SelectorMap": 1}

    def test_bridge_options_and_defaults(self):
        config = KelPy.Config
        for name, value in self.DEFAULTS.items():
            self.assertEqual(getattr(config, name), value, name)
        members = config.__members__
        self.assertIsInstance(members, tuple)
        self.assertTrue(set(self.DEFAULTS) <= set(members))
        self.assertIn("Trace", members)
        self.assertFalse([m for m in members if "_cf_" in m or m in self.ALIASES])

    def test_aliases_read_and_write_the_same_variable(self):
        config = KelPy.Config
        arrays = KelPy.Class.NSMutableArray
        for alias, option in self.ALIASES.items():
            self.assertEqual(getattr(config, alias), getattr(config, option), alias)
        try:
            config.cx_id2py_level = 2
            self.assertEqual(config.Py_Id2Py, 2)
            config.overload = 0
            self.assertEqual(config.Py_Overload, 0)
            # The byte the wrappers read: a new array is no sequence wrapper now.
            array = arrays(init="+new")
            self.assertEqual(type(array).__name__, "KelPyObject")
        finally:
            config.Py_Overload = 1
            config.Py_Id2Py = 3
        self.assertEqual(type(arrays(init="+new")).__name__,
                         "KelPySeqObject")
        config.message_trace = 0
        self.assertEqual(config.Trace, 0)

    def test_errors(self):
        config = KelPy.Config
        with self.assertRaisesRegex(AttributeError, '"_cf_nonsense" is not registered'):
            config.nonsense
        with self.assertRaisesRegex(AttributeError, '"_cf_nonsense" is not registered'):
            config.nonsense = 1
        with self.assertRaises(ValueError):
            config.Py_Id2Py = "not a number"
        self.assertEqual(config.Py_Id2Py, 3)
        with self.assertRaises(TypeError):
            setattr(config, 3, 1)
        with self.assertRaisesRegex(AttributeError, "NUL"):
            getattr(config, "Trace\0x")
        del config.overload  # deleting does nothing
        self.assertEqual(config.overload, 1)


class SuperAndEx(unittest.TestCase):
    def setUp(self):
        self.address = kelpytest.new("KelPySendDerived")

    def test_outside_a_method(self):
        for helper, name in ((KelPy.super, "super"), (KelPy.ex, "ex")):
            with self.assertRaisesRegex(KelPy.KelPyError, "^cannot call %s outside method$" % name):
                helper.who
        self.assertEqual(repr(KelPy.super), "<KelPy.super>")
        self.assertFalse(hasattr(KelPy.ex, "__wrapped__"))

    def test_inside_a_method_frame(self):
        wrapper = kelpytest.wrap(self.address)
        self.assertEqual(wrapper.who(), "derived")
        # super starts at the frame class's superclass.
        self.assertEqual(in_method_frame(self.address, "KelPySendDerived", 0,
                                         lambda: KelPy.super.who()), "base")
        method = in_method_frame(self.address, "KelPySendDerived", 0, lambda: KelPy.super.who)
        self.assertIs(method.target, wrapper)
        # ex runs the frame class's next definition: the class's own -version
        # under its category's.
        self.assertEqual(wrapper.version(), "second")
        self.assertEqual(in_method_frame(self.address, "KelPySendBase", 0,
                                         lambda: KelPy.ex.version()), "first")
        # A frame whose class has no superclass.
        with self.assertRaisesRegex(KelPy.KelPyError, "^target class is Nil$"):
            in_method_frame(self.address, "NSObject", 0, lambda: KelPy.super.who)


class PublicNames(unittest.TestCase):
    def test_star_import_keeps_the_built_in_super(self):
        self.assertNotIn("super", KelPy.__all__)
        namespace = {}
        exec("from KelPy import *", namespace)
        self.assertNotIn("super", namespace)
        for name in ("Class", "Protocol", "Config", "ex", "nil", "lookup", "KelPyError"):
            self.assertIn(name, namespace)
        self.assertEqual(type(KelPy.super).__name__, "KelPySuperX")


if __name__ == "__main__":
    unittest.main()
