"""String and number wrappers (run with -ZNPy_Id2Py 1, so that NSString
and NSNumber stay objects): their types, comparison and hashes that follow
==."""
import sys
import unittest

import KelPy
import kelpytest


class StringsAndNumbers(unittest.TestCase):
    def test_types(self):
        self.assertEqual(type(kelpytest.wrap(kelpytest.string("a"))).__name__, "KelPyStrObject")
        self.assertEqual(type(kelpytest.wrap(kelpytest.integer(1))).__name__, "KelPyNumObject")

    def test_str_keeps_every_character(self):
        text = "a\0b \U0001f600"
        wrapper = kelpytest.wrap(kelpytest.string_bytes(text))
        self.assertEqual(str(wrapper), text)
        self.assertEqual(hash(wrapper), hash(text))

    def test_equal_strings_are_one_set_element(self):
        a, b = kelpytest.string("same \u00e9"), kelpytest.string("same \u00e9")
        self.assertNotEqual(a, b)  # two objects
        first, second = kelpytest.wrap(a), kelpytest.wrap(b)
        self.assertIsNot(first, second)
        self.assertTrue(first == second)
        self.assertEqual(hash(first), hash(second))
        self.assertEqual(hash(first), hash("same \u00e9"))
        self.assertEqual(len({first, second}), 1)

    def test_comparison_and_hash_table(self):
        s = lambda text: kelpytest.wrap(kelpytest.string(text))
        i = lambda value: kelpytest.wrap(kelpytest.integer(value))
        r = lambda value: kelpytest.wrap(kelpytest.real(value))
        rows = [
            # a, b, a == b, a < b
            (s("abc"), s("abd"), False, True),
            (s("b"), s("a"), False, False),
            (s(""), s(""), True, False),
            (i(1), i(2), False, True),
            (i(2), r(2.0), True, False),
            (r(-0.5), i(0), False, True),
            (i(2**62), i(2**62), True, False),
        ]
        for a, b, equal, less in rows:
            with self.subTest(a=str(a), b=str(b)):
                self.assertIs(a == b, equal)
                self.assertIs(a != b, not equal)
                self.assertIs(a < b, less)
                if equal:
                    self.assertEqual(hash(a), hash(b))
        self.assertEqual(hash(i(2**62)), hash(2**62))
        self.assertEqual(hash(r(2.5)), hash(2.5))
        self.assertEqual(hash(r(2.0)), hash(2))
        # A string and a number never compare equal, whatever -compare: does.
        self.assertFalse(s("1") == i(1))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
