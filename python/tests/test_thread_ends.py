"""NSThreads that run Python methods: what stays when they end, and the
process's exit while they still run.  Each case runs in child processes."""
import concurrent.futures
import unittest

import kelpytest

# A bound class whose method loops on sends, started on NSThreads that are
# still in it when the script ends.
EXIT_WHILE_RUNNING = r"""
import sys, time
import KelPy
class KelPyTEWorker:
    def ping(self):
        return KelPy.Class.NSMutableArray.arrayWithObject_("y")
    def run_(self, arg):
        while True:
            a = KelPy.Class.NSMutableArray.array()
            a.addObject_("x")
            a.count()
            self.performSelector_("ping")
KelPy.Class.NSObject.subclass(KelPyTEWorker)
for _ in range(4):
    KelPy.Class.NSThread.detachNewThreadSelector_toTarget_withObject_(
        "run:", KelPyTEWorker(), None)
time.sleep(float(sys.argv[1]))
print("end")
"""

# NSThreads each calling a Python method once; the heap's growth per thread.
THREADS_THAT_END = r"""
import ctypes, time
import KelPy
class Mallinfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                "arena ordblks smblks hblks hblkhd usmblks fsmblks uordblks fordblks keepcost".split()]
libc = ctypes.CDLL(None)
libc.mallinfo2.restype = Mallinfo2
class KelPyTEWork:
    def work_(self, lock):
        lock.lock()
        lock.unlockWithCondition_(lock.condition() + 1)
KelPy.Class.NSObject.subclass(KelPyTEWork)
worker = KelPyTEWork()
lock = KelPy.Class.NSConditionLock.alloc().initWithCondition_(0)
started = 0
def batch(n):
    global started
    for _ in range(n):
        KelPy.Class.NSThread.detachNewThreadSelector_toTarget_withObject_("work:", worker, lock)
        started += 1
        lock.lockWhenCondition_(started)
        lock.unlock()
    time.sleep(0.3)
batch(30)
before = libc.mallinfo2().uordblks
batch(400)
print((libc.mallinfo2().uordblks - before) / 400)
"""

# Python threads whose last call of a Python method, through
# -performSelector:, returned a new object that they still hold when they end.
RESULT_HELD_AT_END = r"""
import threading
import KelPy
class KelPyTEMaker:
    def make(self):
        "-(id)make;"
        a = KelPy.Class.NSMutableArray.arrayWithObject_("y")
        a.description()
        return a
KelPy.Class.NSObject.subclass(KelPyTEMaker)
maker = KelPyTEMaker()
# GNUstep makes what -description needs on its first use, unguarded.
maker.make()
def run():
    for _ in range(50):
        made = maker.performSelector_("make")
        made.description()
threads = [threading.Thread(target=run) for _ in range(4)]
for t in threads: t.start()
for t in threads: t.join()
print("end")
"""


class ThreadEnds(unittest.TestCase):
    def test_the_process_exits_while_nsthreads_run_python(self):
        # The exit meets the threads at a different point each time.
        def run(_):
            return kelpytest.run_child(EXIT_WHILE_RUNNING, "0.2", timeout=60)
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            done = list(pool.map(run, range(20)))
        for child in done:
            # A thread that Python ends may leave GNUstep a string without a pool.
            errors = [line for line in child.stderr.splitlines()
                      if "autorelease called without pool" not in line]
            self.assertEqual((child.returncode, child.stdout, errors), (0, "end\n", []))

    def test_threads_that_end_holding_a_method_result(self):
        # Its release once the thread's pools were gone made a pool there.
        def run(_):
            return kelpytest.run_child(RESULT_HELD_AT_END, timeout=60)
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            done = list(pool.map(run, range(20)))
        for child in done:
            self.assertEqual((child.returncode, child.stdout, child.stderr), (0, "end\n", ""))

    def test_nsthreads_that_ran_python_methods_leave_nothing(self):
        child = kelpytest.run_child(THREADS_THAT_END, timeout=120, measures_memory=True)
        self.assertEqual(child.returncode, 0, child.stderr)
        # A thread's return buffer alone was over 140 bytes.
        self.assertLess(float(child.stdout), 64, child.stdout)


if __name__ == "__main__":
    unittest.main()
