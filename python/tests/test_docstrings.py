"""Every function, type, method and attribute descriptor that modules KelPy
and AppKit make has a documentation string, found by walking the modules as
Python sees them; signatures in the texts parse, and help() shows them."""
import inspect
import os
import pydoc
import types
import unittest

import AppKit
import KelPy

MODULES = (KelPy, AppKit)
DESCRIPTORS = (types.MethodDescriptorType, types.ClassMethodDescriptorType,
               types.GetSetDescriptorType, types.MemberDescriptorType,
               types.WrapperDescriptorType, types.BuiltinFunctionType)


def touch_every_kind():
    """Makes one value of each kind the bridge hands out, so that the types
    the bridge readies on first use are ready."""
    KelPy.CPointer("^i", None, 2, 1)
    KelPy.Method(KelPy.Class.NSObject, "description")
    KelPy.C(KelPy.Type.int)
    KelPy.Class.NSMutableArray.array().__iv__

    class DocstringsBound:
        def twice_(self, n):
            "-(int)twice:(int)n;"
            return 2 * n

    KelPy.Class.NSObject.subclass(DocstringsBound)
    return DocstringsBound


def extension_ranges():
    """The address ranges where the extension's file is mapped: its static
    types live there."""
    path = os.path.realpath(KelPy.__file__)
    ranges = []
    with open("/proc/self/maps") as maps:
        for line in maps:
            fields = line.split()
            if len(fields) >= 6 and os.path.realpath(fields[5]) == path:
                low, high = (int(x, 16) for x in fields[0].split("-"))
                ranges.append((low, high))
    return ranges


def all_types():
    found, todo = set(), [object]
    while todo:
        for sub in type.__subclasses__(todo.pop()):
            if sub not in found:
                found.add(sub)
                todo.append(sub)
    return found


def bridge_types():
    """The static types of the extension, and the types among and of the
    modules' attributes."""
    ranges = extension_ranges()
    assert ranges, "the extension's mapping is not in /proc/self/maps"
    kinds = {t for t in all_types() if any(lo <= id(t) < hi for lo, hi in ranges)}
    for module in MODULES:
        for name, value in vars(module).items():
            if name.startswith("__"):
                continue
            kinds.add(value if isinstance(value, type) else type(value))
    return {t for t in kinds if t.__module__ not in ("builtins",) or t.__name__.startswith("KelPy")}


def has_text(value):
    doc = getattr(value, "__doc__", None)
    return isinstance(doc, str) and doc.strip() != ""


class Docstrings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bound = touch_every_kind()
        cls.types = bridge_types()

    def test_the_walk_finds_the_bridge(self):
        names = {t.__name__ for t in self.types}
        # The wrappers, the helpers, C data and the types readied on first use.
        for name in ("KelPyObject", "KelPyClassObject", "KelPySeqObject", "KelPyMapObject",
                     "KelPyC", "KelPyCPtrDatum", "KelPyCPointer", "KelPyTypeObject",
                     "KelPyMethod", "KelPyIvarObject", "BoundFunction", "BoundType",
                     "KelPyError"):
            self.assertIn(name, names)

    def test_every_module_function_has_a_docstring(self):
        missing = []
        for module in MODULES:
            self.assertTrue(has_text(module), module.__name__)
            for name, value in vars(module).items():
                if isinstance(value, types.BuiltinFunctionType) and not has_text(value):
                    missing.append(module.__name__ + "." + name)
        self.assertEqual(missing, [])

    def test_every_type_and_its_methods_have_docstrings(self):
        missing = []
        for kind in self.types:
            if not has_text(kind):
                missing.append(kind.__qualname__)
            for name, value in vars(kind).items():
                if isinstance(value, DESCRIPTORS) and not has_text(value):
                    missing.append(kind.__qualname__ + "." + name)
        # Names that only an instance's attribute lookup answers.
        for helper in (KelPy.Type, KelPy.Info, KelPy.Class.NSMutableArray.array()):
            for name in dir(helper):
                if name.startswith("__"):
                    continue
                value = getattr(helper, name)
                if isinstance(value, types.BuiltinMethodType) and not has_text(value):
                    missing.append(type(helper).__qualname__ + "." + name)
        self.assertEqual(sorted(missing), [])

    def test_signatures_in_the_texts_parse(self):
        broken = []
        callables = [v for m in MODULES for v in vars(m).values()
                     if isinstance(v, types.BuiltinFunctionType)]
        for kind in self.types:
            callables += [v for v in vars(kind).values()
                          if isinstance(v, (types.MethodDescriptorType,
                                            types.ClassMethodDescriptorType))]
        for function in callables:
            if getattr(function, "__text_signature__", None) is None:
                # A signature block Python did not take names another function.
                if "\n--\n\n" in (function.__doc__ or ""):
                    broken.append("%s: signature of another name" % function.__qualname__)
                continue
            try:
                inspect.signature(function)
            except ValueError as error:
                broken.append("%s: %s" % (function.__qualname__, error))
        self.assertEqual(broken, [])

    def assertShows(self, value, *parts):
        text = pydoc.render_doc(value, renderer=pydoc.plaintext)
        for part in parts:
            self.assertTrue(part in text, "help() of %r lacks %r" % (value, part))

    def test_help_shows_them(self):
        self.assertShows(KelPy, "Objects arrive as wrappers", "class_lookup(cname, /)",
                         "cdef(text, /, **flags)", "Name:     lookup")
        self.assertShows(KelPy.Class.NSArray, "Objective-C class NSArray",
                         "- (id)objectAtIndex:")
        self.assertShows(type(KelPy.Class.NSArray), "subclass(self, base, ivars=None, /)",
                         "Makes, registers and returns", "extend(self, /, *args)")
        self.assertShows(AppKit, "run(*, command=None")
        self.assertShows(KelPy.C, "C namespace", "C(type, address)")

    def test_help_of_every_module_attribute_renders(self):
        # help() asks an object for __name__ and the like: none is a C name.
        for module in MODULES:
            for name, value in vars(module).items():
                if not name.startswith("__"):
                    with self.subTest(name=name):
                        pydoc.render_doc(value, renderer=pydoc.plaintext)

    def test_a_bound_method_keeps_its_functions_docstring(self):
        method = vars(self.bound)["twice_"]
        self.assertEqual(type(method).__name__, "BoundFunction")
        self.assertEqual(method.__doc__, "-(int)twice:(int)n;")
        self.assertShows(self.bound, "-(int)twice:(int)n;")
        self.assertEqual(self.bound().twice_(4), 8)


if __name__ == "__main__":
    unittest.main()
