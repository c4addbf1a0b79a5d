"""Foundation arrays, strings, dictionaries and numbers as Python
sequences, mappings, strings and numbers."""
import unittest

import KelPy


def mutable_array(*items):
    array = KelPy.class_get("NSMutableArray").array.__RAW__()
    for item in items:
        array.append(item)
    return array


def array(*items):
    return KelPy.class_get("NSArray").arrayWithArray_.__RAW__(mutable_array(*items))


def mutable_string(text):
    return KelPy.class_get("NSMutableString").stringWithString_.__RAW__(text)


def string(text):
    return KelPy.class_get("NSString").stringWithString_.__RAW__(text)


def mutable_dictionary():
    return KelPy.class_get("NSMutableDictionary").dictionary.__RAW__()


def number(value):
    cls = KelPy.class_get("NSNumber")
    if isinstance(value, float):
        return cls.numberWithDouble_.__RAW__(value)
    return cls.numberWithLongLong_.__RAW__(value)


class Arrays(unittest.TestCase):
    def test_reading(self):
        a = mutable_array(*range(10))
        self.assertEqual(type(a).__name__, "KelPySeqObject")
        self.assertEqual((len(a), a[0], a[-1], a[3:5] == [3, 4]), (10, 0, 9, True))
        self.assertEqual(len(a[5:2]), 0)
        self.assertIs(a[0:len(a)], a)
        self.assertEqual(list(a[-3:]), [7, 8, 9])
        self.assertEqual(list(a), list(range(10)))
        self.assertTrue(3 in a)
        self.assertFalse(42 in a)
        for key, error in ((10, IndexError), (-11, IndexError), ("x", TypeError),
                           (1.5, TypeError), (slice(0, 4, 2), TypeError), (2**80, IndexError)):
            with self.subTest(key=key):
                self.assertRaises(error, lambda: a[key])

    def test_immutable_refuses_before_the_index_is_checked(self):
        a = array(1, 2)
        self.assertEqual(type(a).__name__, "KelPySeqObject")
        for mutate in (lambda: a.__setitem__(99, 0), lambda: a.__setitem__("bad", 0),
                       lambda: a.__delitem__(0), lambda: a.__setitem__(slice(0, 1), [5]),
                       lambda: a.append(3), lambda: a.insert(0, 3), lambda: a.remove(1),
                       lambda: a.sort(), lambda: a.reverse()):
            with self.assertRaisesRegex(KelPy.KelPyError, "^array is not mutable$"):
                mutate()
        self.assertEqual(list(a), [1, 2])

    def test_list_methods(self):
        a = mutable_array(3, 1, 2, 1)
        a.append(5)
        a.insert(-7, 0)
        a.insert(99, 9)
        self.assertEqual(list(a), [0, 3, 1, 2, 1, 5, 9])
        self.assertEqual((a.index(1), a.pycount(1), a.pycount(7)), (2, 2, 0))
        a.remove(1)
        self.assertEqual(list(a), [0, 3, 2, 1, 5, 9])
        a.reverse()
        self.assertEqual(list(a), [9, 5, 1, 2, 3, 0])
        a.sort()
        self.assertEqual(list(a), [0, 1, 2, 3, 5, 9])
        with self.assertRaisesRegex(ValueError, "not in list"):
            a.index(42)
        with self.assertRaisesRegex(ValueError, "not in list"):
            a.remove(42)
        # count is left to the Objective-C method.
        self.assertEqual(a.count(), 6)

    def test_sort_with_pairs_that_cannot_be_compared(self):
        a = mutable_array(3, "x", 1, float("nan"), 2)
        a.sort()
        self.assertEqual(sorted(map(repr, a)), sorted(map(repr, [3, "x", 1, float("nan"), 2])))
        b = mutable_array("b", "c", "a")
        b.sort()
        self.assertEqual(list(b), ["a", "b", "c"])

    def test_building_and_assigning(self):
        a = mutable_array(1, 2, 3)
        self.assertEqual(list(a + [4, 5]), [1, 2, 3, 4, 5])
        self.assertEqual(list(a + mutable_array(7)), [1, 2, 3, 7])
        self.assertEqual(list(a * 2), [1, 2, 3, 1, 2, 3])
        self.assertEqual(len(a * 0), 0)
        self.assertEqual(len(a * -3), 0)
        with self.assertRaisesRegex(TypeError, "cannot concat non-sequence"):
            a + 5
        with self.assertRaises(MemoryError):
            a * 2**40
        a[0] = "x"
        a[-1] = 30
        del a[1]
        self.assertEqual(list(a), ["x", 30])
        a[1:1] = [7, 8]
        self.assertEqual(list(a), ["x", 7, 8, 30])
        a[0:2] = ()
        del a[-1:]
        self.assertEqual(list(a), [8])
        with self.assertRaisesRegex(TypeError, "cannot assign non-sequence"):
            a[0:1] = 5
        with self.assertRaises(IndexError):
            a[5] = 1
        # A nil element is refused by the array itself.
        with self.assertRaises(Exception):
            a[0] = None
        self.assertEqual(list(a), [8])

    def test_comparisons(self):
        a = mutable_array(1, 2, 3)
        self.assertTrue(a == [1, 2, 3])
        self.assertTrue([1, 2, 3] == a)
        self.assertTrue(a == mutable_array(1, 2, 3))
        self.assertTrue(a != [1, 2])
        self.assertTrue(a > [1, 2])
        self.assertTrue(a < [1, 2, 3, 4])
        self.assertFalse(a == 5)
        with self.assertRaises(TypeError):
            a < 5


class Strings(unittest.TestCase):
    TEXT = "a\u00e9\u4e2d\U0001F600z"

    def test_reading_characters(self):
        s = string(self.TEXT)
        self.assertEqual(type(s).__name__, "KelPyStrObject")
        self.assertEqual(len(s), 6)  # UTF-16 units: the non-BMP character is a pair
        self.assertEqual([s[i] for i in range(3)], ["a", "\u00e9", "\u4e2d"])
        self.assertEqual((s[3], s[4], s[-1]), ("\ud83d", "\ude00", "z"))
        self.assertEqual(s[1:5], "\u00e9\u4e2d\U0001F600")
        self.assertEqual(s + "!", self.TEXT + "!")
        self.assertEqual(s + string("!"), self.TEXT + "!")
        self.assertEqual(s * 2, self.TEXT * 2)
        self.assertEqual(str(s), self.TEXT)
        self.assertTrue(s == self.TEXT and hash(s) == hash(self.TEXT))
        self.assertTrue(s < self.TEXT + "a")
        self.assertTrue("\U0001F600" in s)
        self.assertEqual((s.pycount("\U0001F600"), s.index("\u4e2d"), s.pycount(ord("a"))),
                         (1, 2, 1))
        with self.assertRaises(MemoryError):
            s * 2**40

    def test_mutable_string_methods(self):
        s = mutable_string("d\u00e9\U0001F600ba")
        s.sort()
        self.assertEqual(str(s), "abd\u00e9\U0001F600")
        s.reverse()
        self.assertEqual(str(s), "\U0001F600\u00e9dba")
        s.insert(99, "x")
        s.insert(-5, ord("<"))
        self.assertEqual(str(s), "<\U0001F600\u00e9dbax")
        s.remove("\U0001F600")
        s.append("\u4e2d")
        s[0] = ">"
        self.assertEqual(str(s), ">\u00e9dbax\u4e2d")
        del s[1:3]
        del s[0]
        self.assertEqual(str(s), "bax\u4e2d")
        s[0:2] = "\U0001F600"
        self.assertEqual(str(s), "\U0001F600x\u4e2d")

    def test_error_texts(self):
        s = mutable_string("abc")
        rows = [
            (lambda: s + 5, TypeError, "cannot concat non-string"),
            (lambda: s.__setitem__(0, 1.5), TypeError, "cannot assign non-character"),
            (lambda: s.__setitem__(slice(0, 1), 5), TypeError,
             "cannot assign non-sequence to a string slice"),
            (lambda: s.__setitem__(slice(0, 1), [1]), TypeError,
             "cannot assing non-string to a string slice"),
            (lambda: s.append(5), TypeError, "cannot append non-string"),
            (lambda: s.pycount(1.5), TypeError, "cannot count non-chars in string"),
            (lambda: s.index(None), TypeError, "cannot count non-chars in string"),
            (lambda: s.index("z"), ValueError, "not in string"),
            (lambda: s.insert(0, 1.5), TypeError, "cannot insert non-chars into string"),
            (lambda: s.remove(1.5), TypeError, "cannot remove non-chars from string"),
            (lambda: s.remove("z"), ValueError, "not in string"),
            (lambda: s[3], IndexError, "array index out of range"),
            (lambda: s.__setitem__(3, "x"), IndexError, "array index out of range"),
            (lambda: string("abc").append("x"), KelPy.KelPyError, "string is not mutable"),
            (lambda: string("abc").__delitem__(0), KelPy.KelPyError, "string is not mutable"),
        ]
        for call, error, text in rows:
            with self.subTest(text=text):
                with self.assertRaisesRegex(error, "^%s$" % text):
                    call()
        self.assertEqual(str(s), "abc")


class Dictionaries(unittest.TestCase):
    def test_mapping(self):
        d = mutable_dictionary()
        self.assertEqual(type(d).__name__, "KelPyMapObject")
        d["a"] = 1
        d["b"] = "two"
        d["n"] = None  # stored as the shared nil object
        self.assertEqual((len(d), d["a"], d["b"], d["n"]), (3, 1, "two", None))
        self.assertTrue(d.has_key("a"))
        self.assertFalse(d.has_key("n"))
        self.assertFalse(d.has_key("missing"))
        self.assertTrue("a" in d and "missing" not in d and "n" not in d)
        self.assertEqual(sorted(d), ["a", "b", "n"])
        self.assertEqual(sorted(d.keys()), ["a", "b", "n"])
        self.assertEqual(sorted(map(repr, d.values())), sorted(map(repr, [1, "two", None])))
        self.assertEqual(dict(d.items()), {"a": 1, "b": "two", "n": None})
        with self.assertRaises(KeyError) as caught:
            d["missing"]
        self.assertEqual(caught.exception.args, ("missing",))
        del d["a"]
        self.assertEqual(sorted(d), ["b", "n"])
        with self.assertRaisesRegex(KelPy.KelPyError, "NULL dictionary key"):
            d[None] = 1

    def test_immutable_and_comparisons(self):
        d = mutable_dictionary()
        d["k"] = 1
        frozen = KelPy.class_get("NSDictionary").dictionaryWithDictionary_.__RAW__(d)
        for mutate in (lambda: frozen.__delitem__("k"), lambda: frozen.__setitem__("k", 2)):
            with self.assertRaisesRegex(KelPy.KelPyError, "^dictionary is not mutable$"):
                mutate()
        self.assertEqual(frozen["k"], 1)
        self.assertTrue(frozen == d and d == {"k": 1} and d != {"k": 2})
        self.assertTrue(d < {"k": 1, "j": 2})
        self.assertFalse(d == [1])


class Numbers(unittest.TestCase):
    def test_arithmetic_gives_python_numbers(self):
        n = number(7)
        self.assertEqual(type(n).__name__, "KelPyNumObject")
        rows = [
            (n + 1, 8), (1 + n, 8), (n - 2, 5), (n * n, 49), (n / 2, 3.5), (n // 2, 3),
            (n % 4, 3), (divmod(n, 2), (3, 1)), (n ** 2, 49), (pow(n, 2, 5), 4), (-n, -7),
            (+n, 7), (abs(number(-3)), 3), (~n, -8), (n << 1, 14), (n >> 1, 3), (n & 3, 3),
            (n | 8, 15), (n ^ 1, 6), (int(n), 7), (float(n), 7.0), ([0] * 8)[n:] == [0],
        ]
        for i, row in enumerate(rows[:-1]):
            with self.subTest(i=i):
                self.assertEqual(row[0], row[1])
                self.assertNotEqual(type(row[0]).__name__, "KelPyNumObject")
        self.assertEqual(range(10)[n], 7)
        self.assertEqual(number(2.5) * 2, 5.0)
        with self.assertRaises(TypeError):
            range(10)[number(2.5)]
        with self.assertRaises(ZeroDivisionError):
            n / 0

    def test_comparisons_and_truth(self):
        n = number(3)
        self.assertTrue(n == 3 and n == 3.0 and n < 4 and n >= number(3) and 2 < n)
        self.assertEqual(hash(n), hash(3))
        self.assertEqual((bool(number(0)), bool(n), bool(number(0.0))), (False, True, False))
        nan = number(float("nan"))
        self.assertFalse(nan == nan or nan < 1 or nan > 1)
        self.assertTrue(nan != 1)
        with self.assertRaises(TypeError):
            n < "x"


class WrappersStillSendMessages(unittest.TestCase):
    def test_messages_and_generic_methods(self):
        a = mutable_array(1, 2)
        self.assertEqual(a.count(), 2)
        self.assertEqual(a.msg_send("count"), 2)
        d = mutable_dictionary()
        d["x"] = 1
        self.assertEqual(d.objectForKey_("x"), 1)
        self.assertEqual(string("abc").length(), 3)
        self.assertEqual(number(4).intValue(), 4)


if __name__ == "__main__":
    unittest.main()
