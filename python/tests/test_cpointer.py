"""C pointers: allocation and ownership, indexing and slices, arithmetic,
the number protocol, attributes, address checks and the pointer store."""
import ctypes
import gc
import unittest

import KelPy
from KelPy import CPointer


def ints(count, auto=1):
    p = CPointer("^i", None, count, auto)
    p.malloc()
    return p


def raw_ints(p, count):
    return list((ctypes.c_int * count).from_address(p.addr))


class Allocation(unittest.TestCase):
    def test_int_pointer_of_three(self):
        p = ints(3)
        self.assertEqual((len(p), p.length, p.size, p.typeSize), (3, 3, 12, 4))
        self.assertEqual([p[0], p[1], p[2]], [0, 0, 0])
        with self.assertRaisesRegex(IndexError, "fetch index out of range"):
            p[3]
        with self.assertRaisesRegex(IndexError, "store index out of range"):
            p[3] = 1
        self.assertEqual(p[-1], 0)  # from the end
        with self.assertRaises(IndexError):
            p[-4]
        self.assertEqual(repr(p), "<CPointer: ^i@0x%x X3 [auto]>" % p.addr)

    def test_count_zero_accepts_any_index(self):
        p = ints(8)
        p[5] = 55
        p.length = 0
        self.assertEqual((p[5], p.fetch(5), p.size), (55, 55, 4))
        self.assertEqual(len(p), 0)
        self.assertEqual(repr(p), "<CPointer: ^i@0x%x [auto]>" % p.addr)

    def test_count_zero_stays_inside_its_own_block(self):
        # Past the end of a block of ours lies the heap's bookkeeping.
        p = ints(2)
        p.length = 0
        p[1] = 1
        for action in (lambda: p.__setitem__(2, 1), lambda: p[2]):
            with self.subTest(action=action), self.assertRaisesRegex(
                    IndexError, "past the end of its block"):
                action()

    def test_store_through_null_auto_pointer_allocates(self):
        for count, size in ((2, 8), (0, 4)):
            p = CPointer("^i", None, count, 1)
            p[0] = 7
            self.assertNotEqual(p.addr, 0)
            self.assertEqual((p[0], p.size), (7, size))
        with self.assertRaisesRegex(ValueError, "cannot store value at NULL pointer"):
            CPointer("^i")[0] = 1
        with self.assertRaisesRegex(ValueError, "cannot store values at NULL pointer"):
            CPointer("^i", None, 2)[0:2] = [1, 2]
        self.assertIsNone(CPointer("^i").deref)

    def test_malloc_and_realloc(self):
        p = ints(2)
        p[0:2] = [4, 5]
        self.assertIs(p.realloc(4), p)
        self.assertEqual((p.length, raw_ints(p, 4)), (4, [4, 5, 0, 0]))
        for call, error, text in (
                (lambda: p.malloc(-1), ValueError, "malloc length cannot be negative"),
                (lambda: p.realloc(0), ValueError, "realloc length must be positive"),
                (lambda: CPointer().malloc(), TypeError, "cannot malloc pointer: unknown type size 'v'"),
                (lambda: CPointer("^?").malloc(1), TypeError, "unknown type size '\\?'"),
                (lambda: CPointer("^{Opaque}").malloc(1), TypeError, "unknown size"),
                (lambda: CPointer("^i", ctypes.addressof(ctypes.c_int())).realloc(2),
                 ValueError, "cannot realloc: not an allocated block"),
                (lambda: CPointer("^[100000000[1000000000c]]").malloc(1000), MemoryError,
                 "cannot malloc pointer: cannot allocate"),
                (lambda: p.malloc(2**40), OverflowError, "")):
            with self.subTest(text=text), self.assertRaisesRegex(error, text):
                call()
        v = CPointer("^v", None, 3)
        v.malloc()
        self.assertEqual((v.size, v.length), (3, 3))

    def test_free_releases_only_blocks_the_bridge_allocated(self):
        static = ctypes.create_string_buffer(16)
        libc = ctypes.CDLL(None)
        libc.malloc.restype = ctypes.c_void_p
        foreign = libc.malloc(16)
        try:
            for address in (12345, ctypes.addressof(static), foreign, ints(4).addr + 4):
                p = CPointer("^c", address, 0, 1)
                with self.assertRaisesRegex(ValueError, "cannot free: not an allocated block"):
                    p.free()
                self.assertEqual(p.addr, address)  # nothing lost
                del p  # an auto pointer frees nothing that is not its own
        finally:
            libc.free(ctypes.c_void_p(foreign))

    def test_a_block_reached_through_two_pointers_is_freed_once(self):
        p = ints(3)
        q = CPointer("^i", p.addr, 3, 1)
        self.assertIs(p.free(), p)
        self.assertEqual(p.addr, 0)
        with self.assertRaisesRegex(ValueError, "cannot free"):
            q.free()
        del p, q
        self.assertIs(CPointer().free().addr, 0)  # null: nothing to do
        # Freed through another pointer, the block is no longer its owner's,
        # even when the allocator hands its address out again.
        for _ in range(20):
            owner = ints(3)
            CPointer("^i", owner.addr).free()
            later = ints(3)
            del owner
            later[2] = 5
            self.assertIs(later.free(), later)

    def test_reassigned_auto_pointer_keeps_its_hands_off(self):
        owner = ints(2, auto=0)
        p = ints(2)
        p.addr = owner.addr
        del p  # does not free owner's block
        owner[1] = 9
        self.assertEqual(owner[1], 9)
        owner.free()


class Addresses(unittest.TestCase):
    def test_bad_addresses_are_errors(self):
        buffer = ctypes.create_string_buffer(16)
        base = ctypes.addressof(buffer)
        for pointer, text in ((CPointer("^i", 16), 'illegal address \\("i"@0x10\\)'),
                              (CPointer("^i", base + 1), "illegal address"),
                              (CPointer("^d", 2**64 - 8), "illegal address"),
                              (CPointer("^@", 16), "illegal address")):
            with self.subTest(pointer=repr(pointer)):
                with self.assertRaisesRegex(ValueError, "fetch error: " + text):
                    pointer.deref
                with self.assertRaisesRegex(ValueError, "store error: " + text):
                    pointer.deref = 1
        with self.assertRaisesRegex(TypeError, "unknown type size for 'v'"):
            CPointer("^v", 16).deref
        with self.assertRaises(ValueError):
            CPointer("^i", 16, 2)[0:2] = CPointer("^i", base, 2)
        with self.assertRaisesRegex(IndexError, "out of range"):
            CPointer("^q", 2**63)[2**62]
        # Wild addresses wrap as in C, and sizes never overflow.
        top = CPointer("^d", 2**64 - 8, 3)
        self.assertEqual((top[1:3].addr, (top + 1).addr), (0, 0))
        with self.assertRaisesRegex(ValueError, "store error: "):
            top[1:3] = [1.0, 2.0]
        with self.assertRaisesRegex(OverflowError, "size is too large"):
            CPointer("^[100000000[1000000000c]]", 0, 1000).size

    def test_string_value_is_an_owned_copy(self):
        text = "".join(["hello", " world"])
        p = CPointer("^c", text)
        del text
        gc.collect()
        self.assertEqual(p.auto, 1)
        self.assertEqual(ctypes.string_at(p.addr), b"hello world")
        p.free()

    def test_module_function_arguments(self):
        p = CPointer()
        self.assertEqual((p.type, p.addr, p.length, p.auto), ("^v", 0, 0, 0))
        self.assertEqual(CPointer("^i{junk", 0).type, "^i")
        self.assertEqual(CPointer("<i@:>").type, "<i@:>")
        for args, error, text in ((("i",), ValueError, "type 'i' is not a pointer type"),
                                  (("^[",), ValueError, "type '\\^\\[' is not a valid type"),
                                  (("^i", 1.5), TypeError, "pointer value must be an int or a string"),
                                  (("^i", 0, -1), ValueError, "length cannot be negative"),
                                  (("^i", -1), OverflowError, ""),
                                  ((3,), TypeError, "")):
            with self.subTest(args=args), self.assertRaisesRegex(error, text):
                CPointer(*args)


class Arithmetic(unittest.TestCase):
    def test_differences_and_steps(self):
        p = ints(4)
        q = p + 2
        self.assertEqual(((q - p), (p - q), q.length, q.auto), (2, -2, 0, 0))
        self.assertEqual((q.addr - p.addr, (2 + p).addr, (q - 2).addr), (8, q.addr, p.addr))
        v = CPointer("^v", 4096)
        self.assertEqual(((v + 8) - v, (v + 8).addr), (8, 4104))
        self.assertEqual(((CPointer("^?", 10) + 3).addr, (CPointer("^{S=qq}", 0) + 1).addr),
                         (13, 16))
        for call, text in ((lambda: p + "x", "cannot add non-int to CPointer"),
                           (lambda: p - 1.5, "cannot subtract non-int from CPointer"),
                           (lambda: CPointer("^{Opaque}", 16) + 1, "unknown pointer size")):
            with self.assertRaisesRegex(TypeError, text):
                call()

    def test_refused_operations(self):
        p = CPointer("^i", 16)
        operations = {"mutiply": lambda: p * 2, "divide": lambda: p / 2,
                      "remainder": lambda: p % 2, "divmod": lambda: divmod(p, 2),
                      "power": lambda: p ** 2, "negative": lambda: -p, "positive": lambda: +p,
                      "absolute": lambda: abs(p), "invert": lambda: ~p,
                      "lshift": lambda: p << 1, "rshift": lambda: p >> 1, "and": lambda: p & 1,
                      "xor": lambda: p ^ 1, "or": lambda: p | 1}
        for name, operation in operations.items():
            with self.subTest(name), self.assertRaisesRegex(
                    TypeError, "^illegal CPointer operation: %s$" % name):
                operation()
        with self.assertRaisesRegex(TypeError, "illegal CPointer operation: divide"):
            p // 2
        with self.assertRaisesRegex(TypeError, "cannot convert CPointer to float type"):
            float(p)

    def test_number_forms(self):
        null, sixteen = CPointer(), CPointer("^i", 16)
        self.assertEqual((hex(null), oct(null), int(null), bool(null)), ("0x0", "0o0", 0, False))
        self.assertEqual((hex(sixteen), oct(sixteen), int(sixteen), bool(sixteen)),
                         ("0x10", "0o20", 16, True))
        self.assertEqual(hex(CPointer("^c", 2**64 - 1)), "0xffffffffffffffff")

    def test_comparisons(self):
        a, b = CPointer("^i", 16), CPointer("^c", 32)
        self.assertTrue(a < b and b > a and a != b and a == a)
        self.assertEqual(a, CPointer("^d", 16))
        self.assertTrue(a < 5 and not a == 5 and a != 5)
        self.assertTrue(CPointer("^c", 2**64 - 1) > a)  # unsigned
        with self.assertRaises(TypeError):
            hash(a)


class Sequence(unittest.TestCase):
    def test_sequence_protocol(self):
        p = ints(3)
        p[0:3] = [4, 5, 6]
        self.assertEqual(list(p), [4, 5, 6])
        self.assertEqual([x * 2 for x in p], [8, 10, 12])
        self.assertIn(5, p)
        self.assertNotIn(7, p)
        # Through the sequence slots proper: item, assign item, concat, repeat.
        api = ctypes.pythonapi
        api.PySequence_GetItem.restype = ctypes.py_object
        api.PySequence_GetItem.argtypes = [ctypes.py_object, ctypes.c_ssize_t]
        api.PySequence_SetItem.argtypes = [ctypes.py_object, ctypes.c_ssize_t, ctypes.py_object]
        api.PySequence_Concat.restype = ctypes.py_object
        api.PySequence_Concat.argtypes = [ctypes.py_object, ctypes.py_object]
        api.PySequence_Repeat.restype = ctypes.py_object
        api.PySequence_Repeat.argtypes = [ctypes.py_object, ctypes.c_ssize_t]
        self.assertEqual(api.PySequence_GetItem(p, 1), 5)
        self.assertEqual(api.PySequence_GetItem(p, -1), 6)
        api.PySequence_SetItem(p, 0, 9)
        self.assertEqual(p[0], 9)
        moved = api.PySequence_Concat(p, 2)
        self.assertEqual((moved - p, moved.length, moved.auto), (2, 0, 0))
        with self.assertRaisesRegex(TypeError, "^repeat operation is not defined for CPointers$"):
            api.PySequence_Repeat(p, 2)
        with self.assertRaisesRegex(IndexError, "fetch index out of range"):
            api.PySequence_GetItem(p, 3)

    def test_iteration_stops_at_the_length(self):
        # A pointer of unknown length (or a null one) answers any index:
        # iterating it would run over memory, or for ever.
        p = ints(4)
        p.length = 0
        self.assertEqual(list(p), [])
        self.assertEqual(list(CPointer("^i")), [])
        self.assertEqual(list(CPointer("^i", None, 3)), [])
        p.length = 2
        self.assertEqual(list(p), [0, 0])


class Slices(unittest.TestCase):
    def test_slices(self):
        p = ints(4)
        p[0:4] = [10, 11, 12, 13]
        s = p[1:3]
        self.assertEqual((s.length, s.addr - p.addr, s.auto, s[0], s[1]), (2, 4, 0, 11, 12))
        whole = p[0:4]
        self.assertEqual((whole.addr, whole.length), (p.addr, 4))
        self.assertEqual(p[2:].length, 2)
        self.assertEqual(p[-1:].addr - p.addr, 12)
        self.assertEqual(p[3:1].length, 0)
        with self.assertRaisesRegex(TypeError, "no step"):
            p[::2]
        with self.assertRaisesRegex(ValueError, "cannot slice NULL pointer"):
            CPointer("^i", None, 4)[1:2]

    def test_slice_assignment(self):
        p = ints(4)
        p[0:2] = [1, 2]
        self.assertEqual(raw_ints(p, 4), [1, 2, 0, 0])
        p[0:3] = [7]
        self.assertEqual(raw_ints(p, 4), [7, 2, 0, 0])
        p[1:3] = (5, 6, 99)  # up to the end of the slice
        self.assertEqual(raw_ints(p, 4), [7, 5, 6, 0])
        del p[0:2]
        self.assertEqual(raw_ints(p, 4), [0, 0, 6, 0])
        q = ints(4)
        q[0:4] = [1, 2, 3, 4]
        p[1:4] = q  # from a pointer
        self.assertEqual(raw_ints(p, 4), [0, 1, 2, 3])
        p[0:3] = p[1:4]  # overlapping
        self.assertEqual(raw_ints(p, 4), [1, 2, 3, 3])
        v = CPointer("^v", None, 4)
        v.malloc()
        v[0:2] = [65, 66]
        self.assertEqual(ctypes.string_at(v.addr, 2), b"AB")
        for value, error, text in ((q[0:2], ValueError, "not enough elements to bcopy"),
                                   (CPointer("^i"), ValueError, "cannot bcopy from NULL"),
                                   (5, TypeError, "cannot store non-sequence"),
                                   ("ab", TypeError, "cannot store non-sequence"),
                                   (["x"], ValueError, "store error: ")):
            with self.subTest(value=value), self.assertRaisesRegex(error, text):
                p[0:3] = value


class Attributes(unittest.TestCase):
    def test_reading(self):
        p = ints(2)
        self.assertEqual(p.__members__,
                         ['addr', 'auto', 'deref', 'length', 'size', 'type', 'typeSize'])
        self.assertEqual((p.value, p.type), (p.addr, "^i"))
        p[0] = -5
        self.assertEqual((p.deref, p.fetch(), p.fetch__RAW__(0), p.deref__RAW__), (-5,) * 4)
        self.assertIs(p.store(8, 1), p)
        self.assertEqual(p[1], 8)
        for name, text in (("typeSize", "unknown type size 'v'"), ("size", "unknown type size 'v'")):
            with self.assertRaisesRegex(TypeError, text):
                getattr(CPointer(), name)
        with self.assertRaisesRegex(AttributeError, "bogus"):
            p.bogus

    def test_writing(self):
        p = CPointer("^i", 16)
        p.type = "^d"
        p.addr = 32
        p.auto = []
        p.length = 5
        self.assertEqual((p.type, p.value, p.auto, p.length), ("^d", 32, 0, 5))
        p.value = 48
        self.assertEqual(p.addr, 48)
        for name, value, error, text in (
                ("type", 3, TypeError, "type spec is not a string"),
                ("type", "i", ValueError, "type 'i' is not a pointer$"),
                ("type", "^[", ValueError, "is not a valid pointer type"),
                ("addr", "16", TypeError, "pointer addr is not an int value"),
                ("length", "1", TypeError, "length is not an int value"),
                ("length", -1, ValueError, "length must be positive int"),
                ("bogus", 1, AttributeError, "bogus")):
            with self.subTest(name=name, value=value), self.assertRaisesRegex(error, text):
                setattr(p, name, value)
        self.assertEqual((p.type, p.addr, p.length), ("^d", 48, 5))


class PointerStore(unittest.TestCase):
    def test_a_pointer_stores_its_address(self):
        p = ints(2)
        holder = CPointer("^^i", None, 1, 1)
        holder[0] = p
        self.assertEqual(CPointer("^Q", holder.addr)[0], p.addr)
        holder[0] = None
        self.assertEqual(CPointer("^Q", holder.addr)[0], 0)


if __name__ == "__main__":
    unittest.main()
