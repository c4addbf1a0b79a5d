"""Method objects: the selector chosen by argument count and cached only for
a known one, the argument-count attribute, raw results, printed forms,
inspection and cycle collection."""
import gc
import sys
import unittest

import KelPy
import kelpytest  # noqa: F401 (loads the fixture classes)


class MethodObjects(unittest.TestCase):
    def setUp(self):
        self.base = KelPy.lookup("KelPySendBase")
        self.o = KelPy.lookup("KelPySendDerived").new()
        self.prefix = repr(self.o) + "."

    def test_selector_cached_only_for_a_known_count(self):
        m = self.o.join_with
        self.assertEqual(repr(m), self.prefix + "join_with(...)")
        self.assertEqual(m.name, "join:with:")  # unknown count: not cached
        self.assertEqual(repr(m), self.prefix + "join_with(...)")
        self.assertEqual(m("a", "b"), "a+b")
        self.assertEqual(repr(m), self.prefix + "msg_send('join:with:', ...)")
        self.assertEqual(m("c", "d"), "c+d")
        h = self.o.half
        self.assertEqual(h(5), 2.5)
        self.assertEqual(h.action, "half:")

    def test_inspection(self):
        m = self.o.join_with_
        self.assertIs(m.target, self.o)
        self.assertIs(m.__self__, self.o)
        self.assertIs(m.targetClass, KelPy.nil)
        self.assertEqual(m.argc, 4)
        self.assertEqual(m.returnType, "@")
        self.assertEqual(m.argumentTypes, ["@", ":", "@", "@"])
        self.assertTrue(m.signature.startswith("@"))
        self.assertEqual(m.__doc__, "KelPy method")
        self.assertEqual(m.__methods__, [])
        self.assertIn("argumentCount", m.__members__)
        self.assertEqual(self.o.noSuchThing.signature, None)
        self.assertEqual(self.o.noSuchThing.argc, 2)  # from the selector alone
        with self.assertRaises(AttributeError):
            m.bogus
        with self.assertRaises(AttributeError):
            m.bogus = 1

    def test_argument_count_rules(self):
        m = self.o.half
        for value, error, text in [(1, ValueError, "invalid argument count"),
                                   (21, ValueError, "invalid argument count"),
                                   ("x", ValueError, "invalid literal")]:
            with self.subTest(value=value):
                with self.assertRaisesRegex(error, text):
                    m.argc = value
        m.argc = 3
        self.assertEqual(repr(m), self.prefix + "msg_send('half:', ...)")
        m.argc = -5  # unknown again
        self.assertEqual(repr(m), self.prefix + "half(...)")
        m.argumentCount = 2
        self.assertEqual(repr(m), self.prefix + "msg_send('half', ...)")
        with self.assertRaisesRegex(KelPy.KelPyError, "cannot set argument count"):
            setattr(getattr(self.o, "half:"), "argc", 3)

    def test_raw_flag_stays_on_the_object(self):
        m = self.o.join_with_
        self.assertIs(m.__RAW__, m)
        first, second = m("a", "b"), m("c", "d")
        self.assertNotIsInstance(first, str)
        self.assertEqual(first.length(), 3)
        self.assertNotIsInstance(second, str)
        self.assertIsInstance(self.o.join_with_("a", "b"), str)

    def test_failed_call_leaves_the_object_usable(self):
        m = self.o.half_
        with self.assertRaises(KelPy.KelPyError):
            m("x")
        self.assertEqual(m(1), 0.5)
        with self.assertRaisesRegex(TypeError, "keyword"):
            m(1, value=2)

    def test_takes_part_in_cycle_collection(self):
        # A bound instance may store its own method object: the collector
        # must see the target.
        m = self.o.who
        self.assertTrue(gc.is_tracked(m))
        self.assertIn(self.o, gc.get_referents(m))
        del m
        gc.collect()
        self.assertEqual(self.o.who(), "derived")


class MethodFunction(unittest.TestCase):
    """KelPy.Method(target, name[, class[, index]])."""

    def setUp(self):
        self.base = KelPy.lookup("KelPySendBase")
        self.derived = KelPy.lookup("KelPySendDerived")
        self.o = self.derived.new()
        self.prefix = repr(self.o) + "."

    def test_argument_forms(self):
        m = KelPy.Method(self.o, "join_with_")
        self.assertIs(type(m), type(self.o.who))
        self.assertEqual((m.target, repr(m)), (self.o, self.prefix + "join_with_(...)"))
        self.assertEqual(m("a", "b"), "a+b")
        # A method object names its selector; a plain value is sent to
        # through its object's wrapper.
        self.assertEqual(KelPy.Method(self.o, self.o.join_with)("c", "d"), "c+d")
        self.assertEqual(KelPy.Method("abc", "length")(), 3)
        self.assertIs(KelPy.Method(None, "who")(), KelPy.nil)
        # A class: its implementation runs (a class receiver's in the metaclass).
        m = KelPy.Method(self.o, "who", self.base)
        self.assertEqual((m(), m.targetClass), ("base", self.base))
        self.assertEqual(repr(m), self.prefix + "msg_send_super(KelPySendBase,'who', ...)")
        self.assertEqual(KelPy.Method(self.derived, "who", self.base)(), "base class")
        # An index: the definition it names, shown negated as msg_send_ex takes it.
        plain = self.base.new()
        m = KelPy.Method(plain, "version", self.base, -1)
        self.assertEqual(m(), plain.msg_send_ex(self.base, 1, "version"))
        self.assertEqual(m(), "first")
        self.assertTrue(repr(m).endswith(".msg_send_ex(KelPySendBase,1,'version', ...)"))
        self.assertEqual(KelPy.Method(plain, "version", self.base, 0)(), "second")

    def test_errors(self):
        rows = [
            ((self.o,), TypeError, "takes at least 2 arguments"),
            ((self.o, 3), TypeError, "^invalid argument type for method name$"),
            ((self.o, KelPy.CFun), TypeError, "^invalid argument type for method name$"),
            ((self.o, ""), KelPy.KelPyError, "empty selector name"),
            ((self.o, "who", None), TypeError, "^object is not an KelPy class$"),
            ((self.o, "who", self.o), TypeError, "^object is not an KelPy class$"),
            ((self.o, "who", 5), TypeError, "^object is not an KelPy class$"),
            (("abc", "length", self.base), KelPy.KelPyError, "not an KelPy object"),
            ((self.base.new(), "who", self.derived), KelPy.KelPyError, "is not kind of"),
            ((self.o, "who", self.base, "1"), TypeError, "integer"),
            ((self.o, "who", self.base, 2**40), OverflowError, ""),
            ((kelpytest.dead_wrapper(), "who"), KelPy.KelPyError, "Dealloc'ed object"),
        ]
        for args, error, text in rows:
            with self.subTest(args=args):
                with self.assertRaisesRegex(error, text):
                    KelPy.Method(*args)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
