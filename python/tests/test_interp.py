"""The interpreter class inside python3: importing the module registers the
language, so the core loads no framework and its default interpreter is
this process's Python."""
import ctypes
import sys
import unittest

import KelPy  # noqa: F401  (registers the language)

_objc = ctypes.CDLL("libobjc.so.4")
_objc.objc_getClass.restype = ctypes.c_void_p
_objc.objc_getClass.argtypes = [ctypes.c_char_p]
_objc.sel_registerName.restype = ctypes.c_void_p
_objc.sel_registerName.argtypes = [ctypes.c_char_p]
_objc.objc_msg_lookup.restype = ctypes.c_void_p
_objc.objc_msg_lookup.argtypes = [ctypes.c_void_p, ctypes.c_void_p]


def send(receiver, selector, *args, argtypes=(), restype=ctypes.c_void_p):
    """A C-level send (ctypes gives the GIL back while it runs)."""
    sel = _objc.sel_registerName(selector.encode())
    imp = _objc.objc_msg_lookup(receiver, sel)
    function = ctypes.CFUNCTYPE(restype, ctypes.c_void_p, ctypes.c_void_p, *argtypes)(imp)
    return function(receiver, sel, *args)


def nsstring(text):
    return send(_objc.objc_getClass(b"NSString"), "stringWithUTF8String:", text.encode(),
                argtypes=(ctypes.c_char_p,))


def utf8(string):
    return send(string, "UTF8String", restype=ctypes.c_char_p).decode()


class LanguageByName(unittest.TestCase):
    def test_core_finds_this_python(self):
        pool = send(_objc.objc_getClass(b"NSAutoreleasePool"), "new")
        interp_class = _objc.objc_getClass(b"ZNKelPyInterp")
        core = _objc.objc_getClass(b"ZNInterp")
        self.assertEqual(send(core, "getClassForLanguage:", b"Py", argtypes=(ctypes.c_char_p,)),
                         interp_class)
        interp = send(core, "getDefaultInterpForLanguageName:", nsstring("Py"),
                      argtypes=(ctypes.c_void_p,))
        self.assertTrue(interp)
        global marker
        marker = "from python3"
        value = send(interp, "evalString:", nsstring("import __main__\n__main__.marker"),
                     argtypes=(ctypes.c_void_p,))
        self.assertEqual(utf8(send(value, "representation")), "'from python3'")
        with open("/proc/self/maps") as maps:
            mapped = maps.read()
        self.assertNotIn("libKelPy.so", mapped)
        self.assertNotIn("libpython3", mapped)
        send(pool, "release", restype=None)


marker = None

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
