"""C types: the Type helper and its typedefs, type objects and their
spellings, the type module functions, and the types of method signatures
and instance variables."""
import ctypes
import os
import tempfile
import unittest

import KelPy
from KelPy import Type
import kelpytest

STRUCT = '{Pair="a"i"b"d}'


def c_data_available():
    try:
        Type.int.malloc(1)
    except KelPy.KelPyError as error:
        return "not available" not in str(error)
    return True


class Objects(unittest.TestCase):
    def test_typedef_names(self):
        t = Type.int
        self.assertEqual((str(t), t.string, t.type, t.typeof, t.encoding), ("int", "int", "int", "int", "i"))
        self.assertEqual((t.size, t.sizeof, t.align, t.alignof), (4, 4, 4, 4))
        with self.assertRaisesRegex(AttributeError, "noSuchTypeName"):
            Type.noSuchTypeName
        with self.assertRaisesRegex(AttributeError, "bogus"):
            t.bogus

    def test_text_and_encoding_agree(self):
        self.assertEqual(Type("unsigned long"), Type(encoding="L"))
        self.assertEqual(Type("unsigned long").encoding, "L")
        self.assertEqual(str(Type(encoding="L")), "unsigned long")
        self.assertEqual(Type(Type.int), Type.int)
        self.assertNotEqual(Type.int, Type.double)
        self.assertTrue(Type.int > Type(encoding="d"))  # by encoding
        self.assertTrue(Type.int < 5 and Type.int != 5)
        self.assertEqual(Type(encoding="?").size, -1)
        self.assertEqual(Type(encoding=STRUCT).size, 16)

    def test_constructor_errors(self):
        for args, keywords, error, text in (
                (("int",), {"encoding": "i"}, ValueError, "illegal Type constractor invocation"),
                ((), {}, ValueError, "illegal Type constractor invocation"),
                ((), {"text": "i"}, ValueError, "illegal Type constractor invocation"),
                ((3,), {}, TypeError, "1st arg must be a type name or Type object"),
                ((), {"encoding": 3}, TypeError, "encoding argument is not a string"),
                ((), {"encoding": "ii"}, ValueError, "^illegal type encoding$"),
                ((), {"encoding": "{"}, ValueError, "^illegal type encoding$"),
                (("no such type at all",), {}, ValueError, "^illegal type: ")):
            with self.subTest(args=args, keywords=keywords), self.assertRaisesRegex(error, text):
                Type(*args, **keywords)

    def test_printed_forms(self):
        struct = Type("struct { int a; double b; }")
        lines = Type("struct {\n int a;\n}")
        for globals_, prefix in (({}, "KelPy."), ({"Type": Type}, "")):
            with self.subTest(prefix=prefix):
                def shown(t):
                    return eval("repr(t)", dict(globals_, t=t))
                self.assertEqual(shown(Type.int), prefix + "Type.int")
                self.assertEqual(shown(struct), prefix + 'Type("struct { int a; double b; }")')
                self.assertEqual(shown(lines), prefix + 'Type("""struct {\n int a;\n}""")')

    def test_expanded_and_pretty(self):
        Type.kelPyTestCount = Type.int
        t = Type.kelPyTestCount
        self.assertEqual(str(t), "kelPyTestCount")
        self.assertEqual((t.expanded, t.expand, t.long), ("int",) * 3)
        pair = Type(encoding=STRUCT)
        self.assertIn("int a;", pair.expanded)
        self.assertIn("double b;", pair.pretty)
        self.assertIn("\n", pair.pretty)

    def test_typedef_by_assignment(self):
        Type.kelPyTestLength = Type("unsigned long")
        made = Type.kelPyTestLength
        self.assertEqual((str(made), made.encoding), ("kelPyTestLength", "L"))
        self.assertIn("kelPyTestLength", Type.__members__)
        self.assertIn("kelPyTestLength", Type.find("kelPyTestLen*"))
        self.assertEqual(Type.find("kelPyTestNothing*"), ())
        Type.kelPyTestLength = Type.int  # replaced in both directions
        self.assertEqual(Type.kelPyTestLength.encoding, "i")
        with self.assertRaisesRegex(KelPy.KelPyError, "cannot remove registered C type"):
            del Type.kelPyTestLength
        with self.assertRaisesRegex(TypeError, "illegal type in typedef assignment"):
            Type.kelPyTestBad = "int"
        with self.assertRaisesRegex(AttributeError, 'illegal type name "1bad"'):
            setattr(Type, "1bad", Type.int)
        self.assertNotIn("kelPyTestBad", Type.__members__)

    def test_save_and_load(self):
        Type.kelPyTestSaved = Type("short")
        home = os.environ.get("KEL_TEST_HOME", os.getcwd())  # inside the build tree
        os.makedirs(home, exist_ok=True)
        with tempfile.TemporaryDirectory(dir=home) as folder:
            path = os.path.join(folder, "types")
            self.assertIsNone(Type.save(path))
            with open(path) as file:
                self.assertIn("kelPyTestSaved s", file.read())
            with open(path, "w") as file:
                file.write("kelPyTestLoaded d\n")
            self.assertIsNone(Type.load(path))
            self.assertEqual(Type.kelPyTestLoaded.encoding, "d")
            with self.assertRaisesRegex(OSError, 'could not open file ".*" for writing'):
                Type.save(os.path.join(folder, "missing", "types"))
            with self.assertRaises(KelPy.KelPyError):
                Type.load(os.path.join(folder, "missing"))


class Allocation(unittest.TestCase):
    def test_refused_before_any_memory(self):
        for t, args, text in ((Type.int, (-1,), "negative count"),
                              (Type(encoding="v"), (), 'cannot malloc; type size "v" is not known'),
                              (Type(encoding="?"), (1,), 'type size "\\?" is not known'),
                              (Type(encoding="{Opaque}"), (1,), "is not known")):
            for make in (t.malloc, t):
                with self.subTest(t=t, make=make), self.assertRaisesRegex(ValueError, text):
                    make(*args)
        with self.assertRaises(OverflowError):
            Type.int(2**40)

    @unittest.skipUnless(c_data_available(), "C data are not built in")
    def test_malloc_leaves_the_memory_to_the_caller(self):
        kept = Type.int.malloc(3)
        owned = Type.int(3)
        self.assertEqual((kept.auto, owned.auto), (0, 1))
        self.assertEqual(kept.val, (0, 0, 0))
        kept.free()


class Functions(unittest.TestCase):
    def test_encode_and_decode(self):
        # Types registered with the language table decode to their names.
        for text, encoding, decoded in (("unsigned long", "L", "unsigned long"),
                                        ("int *", "^i", "int *"), ("char *", "*", "STR"),
                                        ("double", "d", "double")):
            with self.subTest(text=text):
                self.assertEqual(KelPy.type_encode(text), encoding)
                self.assertEqual(KelPy.encode_type(text), encoding)
                self.assertEqual(KelPy.type_decode(encoding), decoded)
                self.assertEqual(KelPy.decode_type(encoding), decoded)
        with self.assertRaisesRegex(ValueError, "^illegal ctype 'no such type': "):
            KelPy.type_encode("no such type")
        with self.assertRaisesRegex(ValueError, "^illegal etype '\\[': "):
            KelPy.type_decode("[")
        with self.assertRaisesRegex(TypeError, "C type specification"):
            KelPy.type_encode(3)
        with self.assertRaisesRegex(TypeError, "encoded type specificaiton"):
            KelPy.type_decode(None)

    def test_struct_index(self):
        self.assertEqual(KelPy.struct_index(STRUCT, "b"), 1)
        self.assertEqual(KelPy.struct_index("^" + STRUCT, "a"), 0)
        self.assertEqual(KelPy.struct_index('(U="x"i"yy"d)', "yy"), 1)
        for encoding, member, text in (
                (STRUCT, "c", "no element c in struct"),
                (STRUCT, "", "no element  in struct"),
                ('{S="ab"i}', "a", "no element a in struct"),
                ("i", "a", "not a valid structure")):
            with self.subTest(encoding=encoding, member=member), self.assertRaisesRegex(
                    ValueError, "^illegal ctype '%s': %s$" % (encoding.replace("(", "\\("), text)):
                KelPy.struct_index(encoding, member)

    def test_unparse(self):
        cls = KelPy.lookup("KelPySendBase")
        text = KelPy.unparse(cls)
        self.assertIn("@interface KelPySendBase", text)
        self.assertIn("half:", text)
        self.assertEqual(KelPy.unparse(cls.new()), text)
        self.assertEqual(KelPy.unparse(KelPy.lookup("#KelPySendBase")), text)
        self.assertNotEqual(KelPy.unparse(cls, decomp=1), text)
        self.assertEqual(KelPy.unparse(cls, decomp=0, verbose=0), text)
        self.assertIsInstance(KelPy.unparse(cls, verbose=True), str)
        self.assertIn("@protocol", KelPy.unparse(kelpytest.wrap(kelpytest.protocol())))
        for keywords, error, text in (({"decomp": "x"}, TypeError, "decomp flag is not a boolean"),
                                      ({"verbose": 1.0}, TypeError, "verbose flag is not a boolean")):
            with self.assertRaisesRegex(error, text):
                KelPy.unparse(cls, **keywords)
        with self.assertRaises(KelPy.KelPyError):
            KelPy.unparse(KelPy.nil)
        with self.assertRaises(Exception):
            KelPy.unparse(object())


class Signatures(unittest.TestCase):
    def test_method_types(self):
        o = KelPy.lookup("KelPySendBase").new()
        types = o.half_.types
        self.assertIsInstance(types, tuple)
        self.assertEqual([t.encoding for t in types], ["d", "@", ":", "d"])
        self.assertEqual(types[0], Type.double)
        self.assertEqual(o.noSuchThing.types, None)

    def test_instance_variable_types(self):
        o = KelPy.lookup("KelPySendBase").new()
        types = o.__iv__.__types__
        self.assertIsInstance(types, dict)
        self.assertEqual(types["isa"].encoding[0], "#")
        self.assertIsNone(KelPy.nil.__iv__.__types__)


if __name__ == "__main__":
    unittest.main()
