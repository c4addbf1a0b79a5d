"""C data: the C namespace, named and anonymous datums, fetch and store by
index and member path, slices, pointer arithmetic, owned memory, calls of C
functions, and the CFun and CGlob helpers."""
import gc
import operator
import threading
import unittest

import KelPy
import kelpytest

C, CFun, CGlob = KelPy.C, KelPy.CFun, KelPy.CGlob

CFun.declare("strlen", "Q*")
CFun.declare("printf", "i*.")
CFun.declare("kp_sum3", "iiii", "KelPyFixture_Sum3")
CGlob.declare("KelPyFixture_Counter", "i")
CGlob.declare("KelPyFixture_Ratio", "d")
CGlob.declare("KelPyFixture_Pair", '{KelPyFixturePair="a"i"inner"{?="b"i"c"d}}')
CGlob.declare("KelPyFixture_Ints", "[3i]")
HAS_TYPES = not isinstance(getattr(KelPy, "Type", None), type(KelPy.CFun)) and \
    "not available" not in repr(getattr(KelPy, "Type", None))


def int_datum(address=None):
    """An anonymous int datum (the counter's type) at the address."""
    return C("KelPyFixture_Counter", address)


class Namespace(unittest.TestCase):
    def test_function_datum_resolves_on_first_use(self):
        f = C.strlen
        self.assertEqual(type(f).__name__, "KelPyCDatum")
        self.assertEqual(f("abc"), 3)
        self.assertEqual(type(f).__name__, "KelPyCFunDatum")
        self.assertEqual(f.encoding, "<Q*>")
        self.assertEqual(C.kp_sum3(1, 2, 3), 6)
        self.assertEqual(C.printf("%s %d %.1f|", "x", 4, 2.5), 8)  # variadic

    def test_names_and_errors(self):
        self.assertEqual(repr(C.strlen), "C.strlen")  # "C" is bound here
        with self.assertRaisesRegex(KelPy.KelPyError, 'no datum "no_such_thing"'):
            C.no_such_thing.addr
        with self.assertRaisesRegex(KelPy.KelPyError, "cannot remove registered C datum"):
            del C.strlen
        with self.assertRaisesRegex(TypeError, "illegal type in C symbol assignment"):
            C.alias = 3
        with self.assertRaisesRegex(AttributeError, "not an identifier"):
            getattr(C, "not an identifier")
        self.assertIn("strlen", C.__members__)
        self.assertIs(C.NSObject, KelPy.lookup("NSObject"))

    def test_definition_by_assignment_and_redefinition(self):
        C.kp_len = C.strlen
        self.assertEqual(C.kp_len("abcd"), 4)
        d = C.kp_counter_alias = C("KelPyFixture_Counter", CGlob.pointer("KelPyFixture_Counter"))
        named = C.kp_counter_alias
        self.assertEqual(named.val, CGlob.KelPyFixture_Counter)
        # Redefined in the registry: the named datum looks its entry up again.
        CGlob.declare("kp_counter_alias", "d")
        named2 = C.kp_counter_alias
        CFun.declare("kp_counter_alias", "Q*", "strlen")
        self.assertEqual(named2("xy"), 2)
        del d

    def test_address_argument(self):
        rows = [("0x1000", 0x1000), (4096, 4096), (None, 0), ("0x" + "f" * 16, 2**64 - 1)]
        for given, address in rows:
            with self.subTest(given=given):
                self.assertEqual(int_datum(given).addr, address)
        self.assertEqual(repr(C("strlen", "printf")), "<CDatum: <Q*>@printf>")
        for bad, error in [("4096", ValueError), ("0x", ValueError), ("0x" + "1" * 17, ValueError),
                           ("0x12g", ValueError), (2.5, TypeError), (object(), TypeError)]:
            with self.subTest(bad=bad), self.assertRaises(error):
                int_datum(bad)
        with self.assertRaisesRegex(ValueError, "illegal address"):
            int_datum("4096")
        with self.assertRaisesRegex(TypeError, "illegal value type for type argument"):
            C(3.5)

    def test_symbol_datum(self):
        d = C("KelPyFixture_Counter", "KelPyFixture_Counter")
        self.assertEqual(d.val, CGlob.KelPyFixture_Counter)
        with self.assertRaises(KelPy.KelPyError):
            C("KelPyFixture_Counter", "kp_no_such_symbol").val

    @unittest.skipUnless(HAS_TYPES, "needs C type objects")
    def test_type_object_datum(self):
        d = C(KelPy.Type.int)
        with self.assertRaisesRegex(ValueError, "cannot dereference NULL pointer"):
            d.val
        d.auto = 1
        d.val = 5
        self.assertEqual(d.val, 5)
        self.assertNotEqual(d.addr, 0)


class Data(unittest.TestCase):
    def setUp(self):
        CGlob.KelPyFixture_Counter = 7
        self.ints = CGlob.pointer("KelPyFixture_Ints")

    def test_int_array(self):
        whole = C("KelPyFixture_Counter", self.ints)
        self.assertEqual(type(whole).__name__, "KelPyCDatum")
        whole.length = 3
        self.assertEqual(len(whole), 3)
        self.assertEqual(type(whole).__name__, "KelPyCPtrDatum")
        self.assertEqual(whole[2], 30)
        self.assertEqual(whole[-1], 30)
        self.assertEqual(whole.val, (10, 20, 30))
        self.assertEqual(whole.fetch(-1), (10, 20, 30))
        with self.assertRaisesRegex(IndexError, "index out of range"):
            whole[3]
        with self.assertRaisesRegex(IndexError, "index out of range"):
            whole.fetch(-2)
        with self.assertRaisesRegex(TypeError, "illegal index type for array datum"):
            whole.fetch("a")
        whole[1] = 21
        self.assertEqual(whole.val, (10, 21, 30))
        whole.val = [1, 2, 3]
        self.assertEqual(whole.val, (1, 2, 3))
        whole.store((10, 20, 30))
        self.assertEqual(CGlob.KelPyFixture_Ints, (10, 20, 30))

    def test_sequence_protocol(self):
        made = KelPy.Type.int(3)
        made[0:3] = [7, 8, 9]
        self.assertEqual(list(made), [7, 8, 9])
        self.assertEqual([x * 2 for x in made], [14, 16, 18])
        self.assertTrue(8 in made)
        self.assertFalse(5 in made)
        self.assertEqual(tuple(made[1:3]), (8, 9))
        # A datum that is no array has no elements to walk (len 0), though
        # indexing reads its neighbours.
        single = C("KelPyFixture_Counter", self.ints)
        self.assertEqual((list(single), single[1]), ([], 20))
        with self.assertRaisesRegex(TypeError, "cannot fetch non-pointer datum"):
            list(C.strlen)

    def test_single_value_and_neighbours(self):
        whole = C("KelPyFixture_Counter", self.ints)
        self.assertEqual(whole.val, 10)
        self.assertEqual(whole[1], 20)
        self.assertEqual((whole + 2).val, 30)
        self.assertEqual((whole + 2)[-1], 20)  # no count: before the address
        self.assertEqual((whole + 2) - whole, 2)
        self.assertEqual((whole + 2 - 1).val, 20)
        moved = C(whole)
        self.assertIs(moved.offset(2), moved)
        self.assertEqual(moved.val, 30)
        self.assertEqual(whole.val, 10)

    def test_slices(self):
        whole = C("KelPyFixture_Counter", self.ints)
        whole.cnt = 3
        tail = whole[1:]
        self.assertEqual((tail.addr - whole.addr, tail.length), (4, 2))
        self.assertEqual(tail.val, (20, 30))
        same = whole[:]
        self.assertEqual((same.addr, same.length), (whole.addr, 3))
        whole[0:2] = [7, 8, 9]  # stops at the slice's end
        self.assertEqual(whole.val, (7, 8, 30))
        whole[1:3] = whole  # copies from a datum
        self.assertEqual(whole.val, (7, 7, 8))
        del whole[0:1]
        self.assertEqual(whole.val, (0, 7, 8))
        whole[:] = (10, 20, 30)
        with self.assertRaisesRegex(TypeError, "step"):
            whole[::2]
        with self.assertRaisesRegex(TypeError, "cannot store non-sequence"):
            whole[0:1] = 5
        with self.assertRaisesRegex(ValueError, "store error"):
            whole[0:1] = ["x"]
        with self.assertRaisesRegex(ValueError, "cannot store values at NULL pointer"):
            int_datum(0)[0:1] = [1]
        with self.assertRaisesRegex(TypeError, "cannot slice non-pointer datum"):
            C.strlen[0:1]
        self.assertEqual(whole.val, (10, 20, 30))

    def test_member_paths(self):
        pair = CGlob.pointer("KelPyFixture_Pair")
        self.assertEqual(pair.fetch("a"), 1)
        self.assertEqual(pair.fetch("inner.b"), 2)
        self.assertEqual(pair.fetch(("inner", "c")), 3.5)
        pair.store(9, "inner.b")
        self.assertEqual(pair.fetch(["inner", "b"]), 9)
        pair.store(2, "inner.b")
        with self.assertRaisesRegex(TypeError, "illegal key type"):
            pair.fetch(2.5)
        with self.assertRaisesRegex(TypeError, "illegal index type"):
            pair.fetch(("inner", 1))
        with self.assertRaisesRegex(ValueError, ".+"):
            pair.fetch("nothing")
        with self.assertRaisesRegex(TypeError, "illegal index type"):
            pair["a"]

    def test_instance_layout(self):
        kelpytest.new  # the fixture library is loaded
        o = KelPy.lookup("KelPyFixtureIvars").new()
        d = C(o)
        self.assertEqual(d.addr, int(KelPy.lookup("0x%x" % d.addr) is o and d.addr))
        self.assertEqual(d.fetch("count"), 42)
        self.assertEqual(d.fetch("ratio"), 1.25)
        d.store(43, "count")
        self.assertEqual(o["count"], 43)

    def test_null_and_auto(self):
        d = int_datum(0)
        with self.assertRaisesRegex(ValueError, "cannot dereference NULL pointer"):
            d.val
        with self.assertRaisesRegex(ValueError, "cannot store value at NULL pointer"):
            d.val = 1
        self.assertFalse(d)
        d.auto = 1
        self.assertEqual(d.auto, 1)
        d.val = 5  # allocates first
        self.assertTrue(d)
        self.assertEqual(d.val, 5)
        self.assertTrue(repr(d).startswith("<CDatum*: ^i@0x"))

    def test_attribute_errors(self):
        d = int_datum(self.ints)
        with self.assertRaisesRegex(TypeError, "count is not an int value"):
            d.length = "3"
        with self.assertRaisesRegex(ValueError, "count must be positive int"):
            d.length = -1
        with self.assertRaisesRegex(AttributeError, "nothing"):
            d.nothing
        with self.assertRaisesRegex(AttributeError, "nothing"):
            d.nothing = 1
        with self.assertRaisesRegex(TypeError, "call of non-function"):
            int_datum(self.ints)()  # generic until the call
        self.assertEqual((d.encoding, d.size, d.sizeof), ("i", 4, 4))
        self.assertEqual(d.addr, d.addrof)
        self.assertEqual(d.address, int(d))


class WildAddresses(unittest.TestCase):
    def test_unmapped_and_misaligned_addresses_are_errors(self):
        ops = {"val": lambda d: d.val, "store": lambda d: setattr(d, "val", 3),
               "index": lambda d: d[5], "path": lambda d: d.fetch(""),
               "slice": lambda d: operator.setitem(d, slice(0, 2), [1, 2]),
               "copy": lambda d: operator.setitem(
                   int_datum(CGlob.pointer("KelPyFixture_Ints")), slice(0, 1), d)}
        for address in (16, 0x1000, 2**47, 2**64 - 8, 0x10001):
            for name, op in ops.items():
                with self.subTest(address=hex(address), op=name), \
                        self.assertRaisesRegex(ValueError, "illegal address|cannot"):
                    op(int_datum(address))

    def test_datum_as_pointer_argument(self):
        CFun.declare("kp_strlen_p", "Q^c", "strlen")
        CGlob.declare("KelPyFixture_Spare", "c")
        text = C("KelPyFixture_Spare", None).realloc(8)
        text[0:4] = b"abc\0"
        self.assertEqual(C.kp_strlen_p(text), 3)
        text.free()


class PointerResults(unittest.TestCase):
    def test_pointer_result_is_a_datum_of_its_pointee(self):
        data = KelPy.Class.NSData.dataWithBytes_length_(b"xyz", 3)
        bytes_ = data.bytes()
        self.assertTrue(KelPy.C(bytes_).encoding.endswith("v"))  # const void
        self.assertNotIsInstance(bytes_, int)
        self.assertTrue(bytes_)
        with self.assertRaisesRegex(ValueError, "cannot dereference void pointer"):
            bytes_.val
        chars = KelPy.C(KelPy.Type.char, bytes_)
        self.assertEqual(chars.addr, bytes_.addr)
        self.assertEqual([chars[0], chars[1], chars[2]], [ord("x"), ord("y"), ord("z")])
        # A typed pointer reads its pointee; a null one is a datum at 0.
        number = KelPy.Class.NSMutableData.dataWithLength_(8)
        number.mutableBytes()  # the same road for a non-const pointer
        self.assertEqual(KelPy.C(KelPy.Type.int, number.mutableBytes()).val, 0)
        empty = KelPy.Class.NSData.data().bytes()
        self.assertEqual((bool(empty), empty.addr), (False, 0))
        with self.assertRaisesRegex(ValueError, "cannot dereference NULL pointer"):
            KelPy.C(KelPy.Type.char, empty).val


class Memory(unittest.TestCase):
    def test_realloc_and_free(self):
        d = int_datum()
        self.assertIs(d.realloc(3), d)
        self.assertEqual(d.val, (0, 0, 0))
        d[2] = 9
        d.realloc(4)
        self.assertEqual(d.val, (0, 0, 9, 0))
        self.assertIs(d.free(), d)
        self.assertEqual(d.addr, 0)
        with self.assertRaisesRegex(ValueError, "negative count"):
            d.realloc(-1)

    def test_count_zero_stays_inside_its_own_block(self):
        # A count-0 datum takes any index, but not past the end of a block
        # the bridge allocated: there lies the heap's bookkeeping.
        d = int_datum().realloc(0)
        d[0] = 1
        for action in (lambda: d.__setitem__(1, 1), lambda: d[5],
                       lambda: d.__setitem__(slice(0, 4), (1, 2, 3, 4)),
                       lambda: d.__delitem__(slice(0, 4))):
            with self.subTest(action=action), self.assertRaisesRegex(
                    IndexError, "past the end of its block"):
                action()
        self.assertEqual(d[0], 1)
        d.free()

    def test_free_refuses_what_the_bridge_did_not_allocate(self):
        rows = [
            ("a global's memory", lambda: CGlob.pointer("KelPyFixture_Counter")),
            ("a wild address", lambda: int_datum(12344)),
            ("a misaligned address", lambda: int_datum(12345)),
            ("null", lambda: int_datum(0)),
        ]
        for what, make in rows:
            with self.subTest(what), self.assertRaisesRegex(ValueError, "cannot free: "):
                make().free()
        block = int_datum().realloc(4)
        inside = block + 1
        with self.assertRaisesRegex(ValueError, "cannot free: "):
            inside.free()
        with self.assertRaisesRegex(ValueError, "cannot realloc: "):
            inside.realloc(2)
        # Two datums at one block: it is freed once.
        other = C(block)
        block.free()
        with self.assertRaisesRegex(ValueError, "cannot free: "):
            other.free()

    def test_globals_functions_and_constants_refused(self):
        with self.assertRaisesRegex(TypeError, "cannot free global"):
            C.KelPyFixture_Counter.free()
        with self.assertRaisesRegex(TypeError, "cannot realloc global"):
            C.KelPyFixture_Counter.realloc(2)
        with self.assertRaisesRegex(TypeError, "cannot offset global"):
            C.KelPyFixture_Counter.offset(1)
        with self.assertRaisesRegex(ValueError, "cannot offset NULL"):
            int_datum(0).offset(1)

    def test_huge_allocation_is_an_error(self):
        with self.assertRaisesRegex(ValueError, "count too large"):
            int_datum().realloc(2**40)
        CGlob.declare("KelPyFixture_Spare", "[2000000000d]")
        with self.assertRaisesRegex(MemoryError, "cannot realloc: cannot allocate"):
            C("KelPyFixture_Spare", None).realloc(2**31 - 1)
        d = C("KelPyFixture_Spare", None)
        d.length, d.auto = 2**31 - 1, 1
        with self.assertRaisesRegex(MemoryError, "cannot allocate"):
            d[0] = 1.5


class Numbers(unittest.TestCase):
    def test_address_forms_and_refusals(self):
        null, sixteen = int_datum(0), int_datum(16)
        self.assertEqual((int(null), hex(null), oct(null)), (0, "0x0", "0o0"))
        self.assertEqual((int(sixteen), hex(sixteen), oct(sixteen)), (16, "0x10", "0o20"))
        with self.assertRaisesRegex(TypeError, "cannot convert CDatum to float type"):
            float(sixteen)
        ops = [("mutiply", lambda d: d * 2), ("divide", lambda d: d / 2),
               ("divide", lambda d: d // 2), ("remainder", lambda d: d % 2),
               ("negative", lambda d: -d), ("invert", lambda d: ~d),
               ("lshift", lambda d: d << 1), ("or", lambda d: d | 1)]
        for name, op in ops:
            with self.subTest(name), \
                    self.assertRaisesRegex(TypeError, "illegal CDatum operation: " + name):
                op(sixteen)
        with self.assertRaisesRegex(TypeError, "cannot add non-int to CPtr"):
            sixteen + "x"
        with self.assertRaisesRegex(TypeError, "cannot subtract non-int from CPtrDatum"):
            sixteen - "x"
        with self.assertRaisesRegex(TypeError, "bad operand type"):
            C.strlen + 1
        self.assertEqual((sixteen + 1).addr, 20)
        self.assertEqual((1 + sixteen).addr, 20)

    def test_compare(self):
        a, b = int_datum(16), int_datum(32)
        self.assertEqual(a, int_datum(16))
        self.assertTrue(a < b and b > a and a != b)
        self.assertNotEqual(a, C("KelPyFixture_Ratio", 16))  # other type
        self.assertNotEqual(a, 16)


class Helpers(unittest.TestCase):
    def test_cfun_declare(self):
        self.assertEqual(CFun.declare("kp_abs", "ii", "abs"), "<ii>")
        self.assertEqual(CFun.declare("kp_abs"), "<ii>")
        self.assertEqual(CFun.declare("kp_abs2", "<ii>", "abs"), "<ii>")
        self.assertEqual(CFun.kp_abs(-5), 5)
        self.assertIn("kp_abs", CFun.__members__)
        with self.assertRaises(ValueError):
            CFun.declare("kp_nothing_here")
        with self.assertRaises(ValueError):
            CFun.declare("kp_bad", "<i#@!>")
        with self.assertRaises(ValueError):
            CFun.kp_nothing_here

    def test_cglob(self):
        self.assertEqual(CGlob.KelPyFixture_Counter, 7)
        CGlob.KelPyFixture_Counter = 8
        self.assertEqual(CGlob.pointer("KelPyFixture_Counter").val, 8)
        CGlob.KelPyFixture_Counter = 7
        self.assertEqual(CGlob.type("KelPyFixture_Ratio"), "d")
        self.assertEqual(CGlob.declare("KelPyFixture_Ratio"), "d")
        self.assertEqual(CGlob.__RAW__("KelPyFixture_Ratio"), 0.5)
        self.assertIn("KelPyFixture_Ratio", CGlob.__members__)
        with self.assertRaisesRegex(ValueError, "invalid cglob type 'v'"):
            CGlob.declare("kp_void", "v")
        with self.assertRaisesRegex(ValueError, "invalid cglob type"):
            CGlob.declare("kp_bad", "i junk")
        with self.assertRaises(AttributeError):
            CGlob.kp_no_such_global
        with self.assertRaises(ValueError):
            CGlob.KelPyFixture_Counter = "text"
        with self.assertRaises(TypeError):
            getattr(CGlob, 3)

    def test_old_style_call_objects(self):
        code = ("import KelPy; KelPy.CFun.declare('strlen', 'Q*');"
                "f = KelPy.CFun.strlen; print(type(f).__name__, repr(f), f('abcde'))")
        done = kelpytest.run_child(code, "-ZNPy_OldCFun", "YES")
        self.assertEqual(done.stdout.strip(), "KelPyMethod KelPy.CFun.strlen(...) 5", done.stderr)

    def test_method_as_function_datum(self):
        o = KelPy.lookup("KelPyFixtureIvars").new()
        f = C(o.twice_)
        self.assertEqual(type(f).__name__, "KelPyCFunDatum")
        self.assertRegex(f.encoding, r'^<("\w*")?i"self"@"_cmd":"\w+"i>$')
        self.assertEqual(f(o, None, 21), 42)


BAD_INPUT = r"""
import operator, KelPy, kelpytest
C, CFun, CGlob = KelPy.C, KelPy.CFun, KelPy.CGlob
CGlob.declare("KelPyFixture_Counter", "i")
CFun.declare("strlen", "Q*")
values = [None, -1, 0, 2**31, 2**64, 2**70, -2**70, "", "x" * 100000, "\ud800", "a.b.c", 2.5,
          b"x", [], [1, "x"], (1,), ("a", 2), object(), C, C.strlen, "0x10", "printf", "4096",
          slice(None), slice(-5, 2**40)]
def objects():
    return [C, CFun, CGlob, C.strlen, C.no_such_datum, C("KelPyFixture_Counter", None),
            C("KelPyFixture_Counter", 16), C("KelPyFixture_Counter", 0x10001), C("strlen", 0),
            C("KelPyFixture_Counter", None).realloc(2)]
names = ["val", "deref", "auto", "length", "cnt", "type", "encoding", "size", "addr",
         "fetch", "store", "free", "realloc", "offset", "declare", "pointer", "__RAW__",
         "__members__", "load", "save", "nothing", "val__RAW__", "KelPyFixture_Counter", "1x"]
binary = [operator.add, operator.sub, operator.mul, operator.truediv, operator.mod,
          operator.lshift, operator.and_, operator.lt, operator.eq, operator.getitem, divmod, pow]
unary = [len, int, hex, oct, bool, repr, str, float, abs, operator.neg, operator.invert, list]
calls = 0
def attempt(f, *args):
    global calls
    calls += 1
    try:
        f(*args)
    except Exception:
        pass
for o in objects():
    for n in names:
        attempt(getattr, o, n)
        for v in values:
            # Datums at real memory stay arrays, whose indexes are checked: a
            # count-0 datum's index reaches past its block, as in C.
            if n in ("length", "cnt", "auto") or (n == "KelPyFixture_Counter" and o is not CGlob):
                continue
            attempt(setattr, o, n, v)
        member = None
        try:
            member = getattr(o, n)
        except Exception:
            pass
        # C functions take wrong arguments as they do in C: not called here.
        if callable(member) and n not in ("load", "save") and o is not C and o is not CFun:
            attempt(member)
            for v in values:
                if n == "offset" and o is not objects()[6]:
                    continue
                attempt(member, v)
                attempt(member, v, v)
    for f in unary:
        attempt(f, o)
    for f in binary:
        for v in values:
            attempt(f, o, v)
            attempt(f, v, o)
    for v in values:
        if o is C or o is CGlob:
            attempt(o, v)
            attempt(o, "KelPyFixture_Counter", v)
            attempt(o, v, v)
        if o is not C.strlen:
            attempt(operator.setitem, o, v, v)
            attempt(operator.delitem, o, v)
print("calls", calls)
"""


class BadInput(unittest.TestCase):
    def test_generator_gets_python_exceptions_only(self):
        done = kelpytest.run_child(BAD_INPUT)
        self.assertEqual(done.returncode, 0, done.stderr[-3000:])
        self.assertRegex(done.stdout, r"calls \d{4,}")


class Threads(unittest.TestCase):
    def test_calls_from_threads(self):
        errors = []

        def work():
            try:
                for _ in range(200):
                    assert C.kp_sum3(1, 2, 3) == 6
                    assert C.strlen("abc") == 3
            except Exception as e:  # noqa: BLE001
                errors.append(e)
        threads = [threading.Thread(target=work) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        gc.collect()


if __name__ == "__main__":
    unittest.main()
