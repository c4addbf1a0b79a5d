"""The Info object: listings by pattern, references, methods and instance
variables of a class, the parts of a method's declaration, and the facts
about the system."""
import os
import platform
import unittest

import KelPy
import kelpytest

Info = KelPy.Info
NSObject = KelPy.class_get("NSObject")


class Listings(unittest.TestCase):
    def test_by_pattern(self):
        self.assertEqual(Info.classes("NSMutableArra?"), ("NSMutableArray",))
        self.assertIn("NSCopying", Info.protocols("NSCop*"))
        self.assertEqual(Info.classes("NoSuchClass*"), ())
        self.assertIsInstance(Info.classes(), tuple)
        self.assertIn("NSArgc", Info.globals())
        self.assertFalse([n for n in Info.globals() if n.startswith("_cf_")])
        self.assertTrue(Info.globals("_cf_*"))
        self.assertTrue(all(n.startswith("_cf_") for n in Info.globals("_cf_*")))
        for listing in (Info.ids, Info.types, Info.functions, Info.constants):
            self.assertIsInstance(listing("*"), tuple)
        with self.assertRaises(TypeError):
            Info.classes(5)

    def test_references_name_the_holders(self):
        held = kelpytest.new("NSObject")
        holder = kelpytest.wrap(kelpytest.new("NSMutableArray"))
        holder.addObject_(kelpytest.wrap(held))
        names = Info.references(kelpytest.wrap(held))
        self.assertIn("<%s:0x%x>" % (holder.msg_send("class"), id_of(holder)), names)
        self.assertEqual(Info.references(kelpytest.wrap(held), "NoMatch*"), ())
        with self.assertRaises(KelPy.KelPyError):
            Info.references(kelpytest.dead_wrapper())


def id_of(wrapper):
    return int(repr(wrapper).rsplit("0x", 1)[1].rstrip(">"), 16)


class Members(unittest.TestCase):
    def test_methods_and_ivars(self):
        names = Info.methods(NSObject, "desc*", name=1)
        self.assertIn("description", names)
        declarations = Info.methods(NSObject, "description")
        self.assertIn("- (id)description;", declarations)
        text = Info.methods(NSObject, "description", decomp=True)
        self.assertIsInstance(text, str)
        self.assertIn("- (id)description; /*ObjC*/", text)
        pairs = Info.methods(KelPy.class_get("NSMutableArray"), "addObject:", who=1)
        self.assertIn("NSMutableArray addObject:", pairs)
        self.assertIn("isa", Info.ivars(KelPy.class_get("NSMutableArray"), all=1, name=1))
        self.assertEqual(Info.ivars(NSObject, "nothing*"), ())
        # The metaclass lists the class methods.
        self.assertIn("alloc", Info.methods(KelPy.lookup("#NSObject"), "alloc", name=1))

    def test_errors(self):
        for flag in ("all", "name", "decomp", "who"):
            with self.assertRaisesRegex(TypeError, "^%s flag is not a boolean$" % flag):
                Info.methods(NSObject, **{flag: "yes"})
            with self.assertRaisesRegex(TypeError, "^%s flag is not a boolean$" % flag):
                Info.ivars(NSObject, **{flag: 1.0})
        instance = kelpytest.wrap(kelpytest.new("NSObject"))
        for call in (lambda: Info.methods(instance), lambda: Info.ivars("NSObject"),
                     lambda: Info.argnames(instance, "description"),
                     lambda: Info.ivartype(KelPy.nil, "isa"),
                     lambda: Info.methods(kelpytest.dead_wrapper())):
            with self.assertRaisesRegex(TypeError, "^1st arg must be a class$"):
                call()
        with self.assertRaisesRegex(ValueError, "^illegal selector$"):
            Info.body(NSObject, "neverRegisteredAnywhere:at:all:")
        with self.assertRaisesRegex(KelPy.KelPyError, r"no method -\[NSObject count\]"):
            Info.body(NSObject, "count")
        with self.assertRaisesRegex(KelPy.KelPyError, "no ivar"):
            Info.ivartype(NSObject, "nosuch")


class Declarations(unittest.TestCase):
    def test_compiled_method_and_ivar(self):
        cls = KelPy.class_get("NSObject")
        self.assertEqual(Info.argnames(cls, "isEqual:"), ("self", "_cmd", "a0"))
        self.assertEqual(len(Info.argtypes(cls, "isEqual:")), 4)
        self.assertEqual(Info.argtypes(cls, "isEqual:")[1:], ("id", "SEL", "id"))
        self.assertEqual(Info.body(cls, "isEqual:"), "/*ObjC*/")
        self.assertEqual(Info.language(cls, "isEqual:"), "ObjC")
        self.assertIn("isa", Info.ivartype(cls, "isa"))

    def test_documentation(self):
        self.assertTrue(Info.language.__doc__.startswith("Name:     argnames\n"))
        self.assertTrue(Info.body.__doc__.startswith("Name:     body\nSynopsis: Info.body("))
        self.assertEqual(Info.classes.__doc__.count("\n"), 5)
        self.assertEqual(type(Info).__name__, "KelPyInfo")
        self.assertEqual(type(Info).__doc__.splitlines()[0], "KelPy Info")
        self.assertIn("ivartype", Info.__methods__)


class Facts(unittest.TestCase):
    def test_data_attributes(self):
        self.assertEqual((Info.arch, Info.os, Info.version), ("x86_64", "LINUX", "5.1r2"))
        self.assertTrue(platform.release().startswith(Info.os_version), Info.os_version)
        self.assertIsInstance(Info.varnel, str)
        self.assertIsInstance(Info.copyright, str)
        with self.assertRaisesRegex(AttributeError, "^no attribute 'bogus'$"):
            Info.bogus


if __name__ == "__main__":
    unittest.main()
