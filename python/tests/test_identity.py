"""Identity: one wrapper per object, "Dealloc'ed object" once it is gone,
and short Python threads that use Foundation."""
import sys
import threading
import unittest

import KelPy
import kelpytest


class Identity(unittest.TestCase):
    def test_one_wrapper_per_object(self):
        address = kelpytest.new("NSObject")
        first = kelpytest.wrap(address)
        count = sys.getrefcount(first)
        second = KelPy.lookup("<NSObject: 0x%x>" % address)
        self.assertIs(first, second)
        self.assertEqual(sys.getrefcount(first), count + 1)
        self.assertIs(KelPy.class_get("NSObject"), KelPy.class_lookup("NSObject"))
        self.assertIs(KelPy.lookup("nil"), KelPy.nil)
        del first, second
        kelpytest.release(address)

    def test_dealloced_object(self):
        dead = kelpytest.dead_wrapper()
        self.assertEqual(KelPy.is_bad(dead), "Dealloc'ed object")
        self.assertEqual(repr(dead), "<Bad KelPy object: Dealloc'ed object>")
        with self.assertRaisesRegex(KelPy.KelPyError, "invalid target: Dealloc'ed object"):
            dead.msg_send("description")
        for function in (KelPy.is_nil, KelPy.is_rr, KelPy.py):
            with self.assertRaisesRegex(KelPy.KelPyError, "Dealloc'ed object"):
                function(dead)
        # A new object at the same address gets a new wrapper.
        address = kelpytest.new("NSObject")
        self.assertIsNot(kelpytest.wrap(address), dead)
        kelpytest.release(address)

    def test_short_threads_using_foundation(self):
        errors = []

        def work():
            try:
                for _ in range(20):
                    KelPy.obj(b"bytes")
                    address = kelpytest.new("NSMutableArray")
                    kelpytest.wrap(address)
                    kelpytest.release(address)
            except Exception as error:
                errors.append(error)

        for _ in range(5):
            workers = [threading.Thread(target=work) for _ in range(20)]
            for worker in workers:
                worker.start()
            for worker in workers:
                worker.join()
        self.assertEqual(errors, [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
