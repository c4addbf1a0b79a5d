"""Instance and extra variables: o[name], keys/values/items, the __iv__
and __xv__ views and their errors, on fixture objects."""
import ctypes
import sys
import unittest

import KelPy
import fixturelib

fixtures = ctypes.CDLL(fixturelib.path("KELPY_FIXTURES", "libKelPyVarFixtures.so"),
                       mode=ctypes.RTLD_GLOBAL)
fixtures.KPFx_NewHolder.restype = ctypes.c_char_p


def new_holder():
    return KelPy.lookup(fixtures.KPFx_NewHolder().decode())


def setitem(o, key, value):
    o[key] = value


def new_named_holder():
    name = fixtures.KPFx_NewHolder().decode()
    return name, KelPy.lookup(name)


BASE = ["isa", "baseCount", "baseObject"]
OWN = ["c", "uc", "flag", "s", "us", "i", "ui", "l", "ul", "q", "uq", "f",
       "d", "text", "code", "action", "object", "kind", "pointer", "bits",
       "point"]


class Mapping(unittest.TestCase):
    def setUp(self):
        self.o = new_holder()

    def test_read_and_write_by_name(self):
        o = self.o
        self.assertEqual(o["i"], 42)
        self.assertEqual(o["baseCount"], 7)
        o["i"] = -5
        self.assertEqual(o["i"], -5)
        self.assertEqual(o.__iv__.i, -5)
        o.__iv__.uq = 2**64 - 1
        self.assertEqual(o["uq"], 2**64 - 1)
        o["bits"] = 5
        self.assertEqual(o["bits"], 5)
        o["point"] = (3, 4)
        self.assertEqual(o["point"], (3, 4))
        o["text"] = "h\u00e9"
        self.assertEqual(o["text"], "h\u00e9")
        o["code"] = "abcdef"
        self.assertEqual(o["code"], b"abcd")
        o["action"] = "-doIt:"
        self.assertEqual(o["action"], "doIt:")
        o["flag"] = 7
        self.assertIs(o["flag"], True)

    def test_objects_keep_identity(self):
        o, other = self.o, new_holder()
        o["object"] = other
        self.assertIs(o["object"], other)
        o["object"] = None
        self.assertIs(o["object"], KelPy.nil)

    def test_keys_values_items_follow_the_core_order(self):
        o = self.o
        keys = o.keys()
        self.assertEqual(keys, BASE + OWN)
        values = o.values()
        self.assertEqual(len(values), len(keys))
        self.assertEqual(values[keys.index("i")], 42)
        items = o.items()
        self.assertEqual([k for k, _ in items], keys)
        self.assertEqual(dict(items)["baseCount"], 7)

    def test_class_variables_are_read_only(self):
        cls = KelPy.class_get("KPFxHolder")
        self.assertEqual(cls["name"], "KPFxHolder")
        with self.assertRaises(KelPy.KelPyError) as caught:
            cls.__iv__.version = 3
        self.assertEqual(caught.exception.args[0], "refusing to modify class variable")
        with self.assertRaises(AttributeError):
            cls["nothere"] = 1

    def test_nil_has_no_variables(self):
        self.assertIsNone(KelPy.nil.keys())
        self.assertIsNone(KelPy.nil.__iv__.__members__)

    def test_errors(self):
        o = self.o
        cases = [
            (lambda: o["nothere"], AttributeError, "no instance variable 'nothere'"),
            (lambda: o.__iv__.nothere, AttributeError, "no instance variable 'nothere'"),
            (lambda: o["i\0x"], AttributeError, "no instance variable 'i'"),
            (lambda: setitem(o, "i", "12"), ValueError, "Python object is not an integer"),
            (lambda: setitem(o, "i", 2**64), ValueError, "Python object is not an integer"),
            (lambda: setitem(o, "d", "x"), ValueError, "Python object is not a number"),
            (lambda: setitem(o, "text", "\ud800"), ValueError, "Python object is not a string"),
            (lambda: setitem(o, "code", "\ud800"), ValueError, "cannot get string contents"),
            (lambda: setitem(o, "action", 5), ValueError,
             "cannot convert Python object to selector"),
            (lambda: setitem(o, "object", "\ud800"), ValueError,
             "Python object is not a string\n  (while converting to id)"),
            (lambda: delattr(o.__iv__, "i"), ValueError, "cannot delete instance variables"),
            (lambda: delattr(o.__xv__, "i"), ValueError, "cannot delete instance variables"),
            (lambda: getattr(o.__iv__, "\ud800"), TypeError, "not a string"),
            (lambda: KelPy.nil.__iv__.i, ValueError, "cannot access ivar of nil object"),
            (lambda: setattr(KelPy.nil.__iv__, "i", 1), ValueError,
             "cannot set ivar of nil object"),
        ]
        for call, error, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(error) as caught:
                    call()
                self.assertEqual(caught.exception.args[0], text)
        # A failed store leaves the variable as it was.
        self.assertEqual(o["i"], 42)


class Views(unittest.TestCase):
    def setUp(self):
        self.o = new_holder()

    def test_view_attributes(self):
        o = self.o
        iv = o.__iv__
        self.assertIs(iv.__self__, o)
        self.assertEqual(iv.__methods__, [])
        self.assertEqual(iv.__members__, tuple(BASE + OWN))
        self.assertEqual(repr(iv), repr(o) + ".__iv__")
        self.assertEqual(repr(o.__xv__), repr(o) + ".__xv__")

    def test_extra_variables(self):
        name, o = new_named_holder()
        xv = o.__xv__
        self.assertEqual(xv.__members__, ())
        xv.note = "text \U0001F600"
        xv.count = 3
        xv.empty = None
        self.assertEqual(xv.note, "text \U0001F600")
        self.assertEqual(xv.count, 3)
        # Stored as the shared nil object, read back as the module's nil.
        self.assertIs(xv.empty, KelPy.nil)
        # In the order of the dictionary's keys.
        self.assertEqual(sorted(xv.__members__), ["count", "empty", "note"])
        with self.assertRaises(AttributeError) as caught:
            xv.missing
        self.assertEqual(str(caught.exception), 'object %s has no key "missing"' % name)
        # Not a types dictionary: an extra variable of that name.
        with self.assertRaises(AttributeError):
            xv.__types__
        xv.__types__ = 1
        self.assertEqual(xv.__types__, 1)

    def test_extra_variable_errors_change_nothing(self):
        xv = self.o.__xv__
        xv.keep = 1
        for bad in ("\ud800", 2**64):
            with self.subTest(bad=bad):
                with self.assertRaises(ValueError):
                    xv.keep = bad
        self.assertEqual(xv.keep, 1)

    def test_view_keeps_its_owner(self):
        iv = self.o.__iv__
        del self.o
        self.assertEqual(iv.i, 42)
        self.assertEqual(iv.__self__["i"], 42)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
