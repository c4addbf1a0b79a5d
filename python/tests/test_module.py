"""Module KelPy: start-up, attributes, help texts and its own functions."""
import ctypes
import inspect
import sys
import unittest

import KelPy
import kelpytest


def help_text(name, synopsis, args, result, descr):
    return ("Name:     %s\nSynopsis: %s\nArgs:     %s\nReturn:   %s\nDescr.:   %s\n"
            % (name, synopsis, args, result, descr))


class StartUp(unittest.TestCase):
    def test_attributes_in_order(self):
        attributes = ["KelPyError", "KelPyException", "nil", "__version__", "Class",
                      "Protocol", "C", "CFun", "CGlob", "Config", "Info", "Type", "super",
                      "ex"]
        names = [n for n in vars(KelPy) if n in attributes]
        self.assertEqual(names, attributes)
        self.assertEqual(KelPy.__version__, "5.1r2")
        self.assertIn("5.1r2", KelPy.__doc__)
        self.assertTrue(issubclass(KelPy.KelPyError, Exception))
        self.assertTrue(issubclass(KelPy.KelPyException, Exception))

    def test_bridge_classes_and_categories_registered(self):
        # The bridge's units are combined: every class and category of theirs
        # is in the runtime once the module is imported.
        objc = ctypes.CDLL("libobjc.so.4")  # the one the module mapped
        objc.objc_getClass.restype = ctypes.c_void_p
        objc.objc_getClass.argtypes = [ctypes.c_char_p]
        objc.sel_registerName.restype = ctypes.c_void_p
        objc.sel_registerName.argtypes = [ctypes.c_char_p]
        objc.class_getInstanceMethod.restype = ctypes.c_void_p
        objc.class_getInstanceMethod.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        for class_name, selectors in [
                (b"ZNPyObject", [b"objectForKey:", b"refCount", b"methodSignatureForSelector:",
                                 b"replacementObjectForPortCoder:"]),
                (b"ZNKelPyInterp", [b"getModuleName:"]),
                (b"KelPyScheduledCall", []), (b"KelPyThreadExitObserver", [])]:
            cls = objc.objc_getClass(class_name)
            self.assertTrue(cls, class_name)
            for selector in selectors:
                self.assertTrue(objc.class_getInstanceMethod(cls, objc.sel_registerName(selector)),
                                (class_name, selector))
        bundle = KelPy.Class.NSBundle.bundleForClass_(KelPy.Class.ZNKelPyInterp)
        self.assertTrue(str(bundle.bundlePath()).endswith("KelPy.framework"), bundle.bundlePath())

    def test_functions_in_table_order(self):
        functions = [n for n, v in vars(KelPy).items() if callable(v)
                     and type(v).__name__ == "builtin_function_or_method"]
        self.assertEqual(functions, [
            "lookup", "class_lookup", "class_get", "dyload", "load_class", "is_nil",
            "is_bad", "is_rr", "unparse", "struct_index", "type_encode", "type_decode",
            "encode_type", "decode_type", "CPointer", "Method", "py", "obj", "cdefine",
            "cdef", "cinclude", "cimp", "default_get", "default_set", "default_read",
            "default_write", "default_delete", "default_sync"])

    def test_help_texts(self):
        expected = {
            "lookup": help_text("lookup", "KelPy.lookup(name)", "name: object name",
                                "the real object for name", "Lookup object by name"),
            "class_get": help_text("class_get", "KelPy.class_get(cname)", "cname: class name",
                                   "Python object representing the class", "Get class"),
            "is_nil": help_text("is_nil", "KelPy.is_nil(obj)", "obj: KelPy object",
                                "True if obj is nil, false otherwise.  Raises if obj is not "
                                "a valid KelPy object.", "Nil"),
            "py": help_text("py", "KelPy.py(obj)", "obj: KelPy object", "Python object.",
                            "Converts KelPy object to a plain Python object."),
            "obj": help_text("obj", "KelPy.obj(py)", "py: Python object", "KelPy object",
                             "Converts Python object to an KelPy object."),
        }
        for name, text in expected.items():
            self.assertEqual(getattr(KelPy, name).__doc__, text)
        # The other functions' texts begin with a signature Python reads.
        self.assertEqual(str(inspect.signature(KelPy.class_lookup)), "(cname, /)")
        self.assertEqual(str(inspect.signature(KelPy.dyload)), "(*libraries)")

    def test_second_import_gives_the_same_module(self):
        module = KelPy
        del sys.modules["KelPy"]
        import KelPy as again
        self.assertIs(again, module)
        self.assertIs(sys.modules["KelPy"], module)

    def test_python_runtime_not_loaded_twice(self):
        with open("/proc/self/maps") as maps:
            self.assertNotIn("libpython", maps.read())

    def test_sub_interpreter_refused(self):
        import _xxsubinterpreters as interpreters
        interp = interpreters.create()
        try:
            with self.assertRaisesRegex(interpreters.RunFailedError,
                                        "ImportError.*KelPy cannot be imported into a "
                                        "sub-interpreter"):
                interpreters.run_string(interp, "import KelPy")
        finally:
            interpreters.destroy(interp)

    def test_helpers_answer_special_names_as_python_does(self):
        self.assertFalse(hasattr(KelPy.Class, "__wrapped__"))


class Lookups(unittest.TestCase):
    def test_lookup(self):
        address = kelpytest.new("NSObject")
        wrapper = KelPy.lookup("0x%x" % address)
        self.assertIs(KelPy.lookup("<NSObject: 0x%x>" % address), wrapper)
        self.assertIs(KelPy.lookup("nil"), KelPy.nil)
        self.assertEqual(repr(KelPy.lookup("NSObject")), "KelPy.Class.NSObject")
        self.assertEqual(repr(KelPy.lookup("#NSObject")), "<MetaClass: NSObject>")
        for bad in ("<NoSuchClass: 0x10>", "not an id", "A" * 100000):
            with self.assertRaises(ValueError):
                KelPy.lookup(bad)
        with self.assertRaisesRegex(TypeError, "object name"):
            KelPy.lookup(3)
        kelpytest.release(address)

    def test_class_lookup_and_class_get(self):
        self.assertEqual(str(KelPy.class_lookup("NSArray")), "NSArray")
        self.assertIs(KelPy.class_lookup("NoSuchClassAnywhere"), KelPy.nil)
        self.assertIs(KelPy.class_get("NSArray"), KelPy.class_lookup("NSArray"))
        for name in ("nil", "NIL", "Nil"):
            self.assertIs(KelPy.class_get(name), KelPy.nil)
        with self.assertRaises(ValueError) as caught:
            KelPy.class_get("NoSuchClassAnywhere")
        self.assertEqual(str(caught.exception),
                         "no class 'NoSuchClassAnywhere' (cannot autoload)")
        with self.assertRaisesRegex(TypeError, "class name"):
            KelPy.class_get(None)

    def test_dyload(self):
        self.assertIsNone(KelPy.dyload())
        self.assertIsNone(KelPy.dyload("libm.so.6"))
        with self.assertRaises(ImportError) as caught:
            KelPy.dyload("libm.so.6", "/nonexistent/libnothing.so")
        self.assertIn("/nonexistent/libnothing.so: cannot open shared object file",
                      str(caught.exception))
        with self.assertRaisesRegex(TypeError, "not a string"):
            KelPy.dyload("libm.so.6", 3)


class Validity(unittest.TestCase):
    def test_table(self):
        address = kelpytest.new("NSObject")
        live = kelpytest.wrap(address)
        pool = kelpytest.pool()
        pool_wrapper = kelpytest.wrap(pool)
        dead = kelpytest.dead_wrapper()
        protocol = kelpytest.wrap(kelpytest.protocol())
        cls = KelPy.class_get("NSObject")
        rows = [
            # value, is_nil, is_bad, is_rr
            (KelPy.nil, True, False, False),
            (None, True, False, False),
            (cls, False, False, False),
            (live, False, False, True),
            (protocol, False, False, False),
            (pool_wrapper, False, False, False),
            (dead, KelPy.KelPyError, "Dealloc'ed object", KelPy.KelPyError),
            (3, KelPy.KelPyError, "not an KelPy object", KelPy.KelPyError),
            ("nil", KelPy.KelPyError, "not an KelPy object", KelPy.KelPyError),
        ]
        for value, nil, bad, rr in rows:
            with self.subTest(value=value):
                self.assertEqual(KelPy.is_bad(value), bad)
                for function, expected in ((KelPy.is_nil, nil), (KelPy.is_rr, rr)):
                    if expected is KelPy.KelPyError:
                        with self.assertRaisesRegex(KelPy.KelPyError, bad):
                            function(value)
                    else:
                        self.assertIs(function(value), expected)
        kelpytest.release(pool)
        kelpytest.release(address)


class Conversions(unittest.TestCase):
    def test_py_and_obj_round_trips(self):
        for value in (0, -5, 2**63 - 1, 1.5, "text", "h\u00e9 \U0001f600"):
            with self.subTest(value=value):
                self.assertEqual(KelPy.py(KelPy.obj(value)), value)
        data = KelPy.obj(b"bytes")
        self.assertEqual(type(data).__name__, "KelPyObject")
        self.assertTrue(KelPy.is_rr(data))
        plain = object()
        self.assertIs(KelPy.py(plain), plain)
        with self.assertRaisesRegex(KelPy.KelPyError, "Dealloc'ed object"):
            KelPy.py(kelpytest.dead_wrapper())


class Defaults(unittest.TestCase):
    def test_get_and_set(self):
        self.assertIsNone(KelPy.default_get("KelPyTests", "absent"))
        self.assertIsNone(KelPy.default_set("KelPyTests", "key", "value \u00e9"))
        self.assertEqual(KelPy.default_get("KelPyTests", "key"), "value \u00e9")
        for alias in (KelPy.default_read, KelPy.default_write, KelPy.default_delete,
                      KelPy.default_sync):
            self.assertEqual(alias("KelPyTests", "key"), "value \u00e9")
            self.assertIsNone(alias("KelPyTests", "absent"))
        self.assertEqual(KelPy.default_get("KelPyTests", "key"), "value \u00e9")
        with self.assertRaises(TypeError):
            KelPy.default_set("KelPyTests", "key")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
