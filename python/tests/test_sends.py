"""Message sends from Python: selector names from attribute names, msg_send
and its super and ex forms, nil, argument counts, exceptions and the trace.
Run twice: with the selector map on (the default) and with -ZNPy_SelectorMap NO."""
import re
import sys
import unittest

import KelPy
import kelpytest

MAP_ON = "-ZNPy_SelectorMap" not in sys.argv

# (Python name, argument count or -1, selector name, warning with the map on)
NAMES = [
    ("setTitle_", 1, "setTitle:", False),
    ("setTitle", 1, "setTitle:", False),
    ("initWithFrame_styleMask_", 2, "initWithFrame:styleMask:", False),
    ("a_b", 1, "a:b:", True),
    ("_private_", 1, "_private:", False),
    ("count", 0, "count", False),
    ("foo_bar", -1, "foo:bar:", True),
    ("foo", -1, "foo", False),
]

RESOLVE = r"""
import sys, KelPy
o = KelPy.lookup('NSObject').new()
for name, count in %r:
    print('@@', name, file=sys.stderr, flush=True)
    m = getattr(o, name)
    if count >= 0:
        m.argc = count + 2
        print(repr(m).split("msg_send('")[1].split("'")[0], flush=True)
    else:
        print(m.name, flush=True)
"""


class SelectorNames(unittest.TestCase):
    def test_name_table(self):
        cases = [(name, count) for name, count, _, _ in NAMES]
        args = () if MAP_ON else ("-ZNPy_SelectorMap", "NO")
        child = kelpytest.run_child(RESOLVE % cases, *args)
        self.assertEqual(child.returncode, 0, child.stderr)
        selectors = child.stdout.split()
        logs = dict(re.findall(r"@@ (\S+)\n((?:(?!@@).*\n)*)", child.stderr))
        for (name, count, expected, warns), got in zip(NAMES, selectors):
            with self.subTest(name=name, count=count):
                self.assertEqual(got, expected)
                # Without the map a plain name that gains colons warns too.
                warns = warns or (not MAP_ON and got.endswith(":") and "_" not in name)
                self.assertEqual("missing colon (i.e., '_') at the end of selector name"
                                 in logs.get(name, ""), warns, logs.get(name))

    def test_too_long_name(self):
        o = KelPy.lookup("NSObject").new()
        with self.assertRaisesRegex(KelPy.KelPyError,
                                    r"selector name is too long \(at most 499 bytes\)"):
            getattr(o, "x" * 500)()
        with self.assertRaisesRegex(KelPy.KelPyError, "at most 499 bytes"):
            o.msg_send("x" * 500)
        # 499 bytes is still a name: the send fails as for any unknown method.
        with self.assertRaisesRegex(KelPy.KelPyError, "does not respond|does not exist"):
            getattr(o, "y" * 499)()


class Sends(unittest.TestCase):
    def setUp(self):
        self.base = KelPy.lookup("KelPySendBase")
        self.derived = KelPy.lookup("KelPySendDerived")
        self.o = self.derived.new()

    def test_plain_sends_and_arguments(self):
        self.assertEqual(self.o.who(), "derived")
        self.assertEqual(self.o.msg_send("who"), "derived")
        self.assertEqual(self.o.half_(3), 1.5)
        self.assertEqual(self.o.join_with_("a", "b"), "a+b")
        self.assertEqual(self.o.msg_send("join:with:", "a", "b"), "a+b")
        self.assertEqual(self.derived.who(), "derived class")

    def test_super_and_ex(self):
        self.assertEqual(self.o.msg_send_super(self.base, "who"), "base")
        self.assertEqual(self.derived.msg_send_super(self.base, "who"), "base class")
        self.assertEqual(self.o.msg_send_super__RAW__(self.base, "who").length(), 4)
        # An ex send runs the earlier definition the category replaced.
        plain = self.base.new()
        self.assertEqual(plain.version(), "second")
        self.assertEqual(plain.msg_send_ex(self.base, 1, "version"), "first")
        self.assertEqual(self.o.msg_send_ex(self.base, 1, "version"), "first")
        with self.assertRaisesRegex(KelPy.KelPyError, "is not kind of"):
            self.base.new().msg_send_super(self.derived, "who")

    def test_usage_errors(self):
        cases = [
            (self.o.msg_send, (), TypeError, "msg_send\\(\\) needs at least one arg"),
            (self.o.msg_send_super, (self.base,), TypeError, "needs at least two args"),
            (self.o.msg_send_ex, (self.base, 1), TypeError, "needs at least three args"),
            (self.o.msg_send_super, (None, "who"), TypeError, "not an KelPy class"),
            (self.o.msg_send_ex, (self.base, "1", "who"), TypeError, "exidx must be an int"),
            (self.o.msg_send_ex, (self.base, 2**40, "who"), ValueError, "exidx out of range"),
            (self.o.msg_send, (3,), KelPy.KelPyError, "invalid selector: "),
            (self.o.msg_send, ("half:",), KelPy.KelPyError, r"\(2 args, expected 3\)"),
            (self.o.half_, ("x",), KelPy.KelPyError, "argument #2"),
            (self.o.noSuchMethod, (), KelPy.KelPyError, "noSuchMethod"),
        ]
        for function, args, error, text in cases:
            with self.subTest(args=args, text=text):
                with self.assertRaisesRegex(error, text):
                    function(*args)
        self.assertEqual(self.o.who(), "derived")  # still usable

    def test_nil_receiver_calls_nothing(self):
        self.assertIs(KelPy.nil.who(), KelPy.nil)
        self.assertIs(KelPy.nil.msg_send("anything:", 1), KelPy.nil)

    def test_exception_arrives_as_KelPyException(self):
        with self.assertRaises(KelPy.KelPyException) as caught:
            self.o.raiseNamed_("FixtureException")
        exception, name, reason = caught.exception.args
        self.assertEqual((name, reason), ("FixtureException", "raised on request"))
        self.assertTrue(self.base.isLastRaised_(exception))

    def test_exception_sent_back_is_the_same_object(self):
        try:
            self.o.raiseNamed_("Again")
        except KelPy.KelPyException as error:
            first = error.args[0]
        with self.assertRaises(KelPy.KelPyException) as caught:
            self.o.raiseException_(first)
        self.assertTrue(self.base.isLastRaised_(caught.exception.args[0]))

    def test_python_error_through_objective_c_comes_back_whole(self):
        # Python code sends to Objective-C, which sends to a Python method
        # that fails: the same error object arrives, its traceback grown.
        class Failing:
            def fail_(self, text):
                self.raised = ValueError(text)
                raise self.raised

        failing = Failing()
        holder = KelPy.lookup("NSArray").arrayWithObject_(failing)
        try:
            holder.makeObjectsPerformSelector_withObject_("fail:", "deep")
        except ValueError as error:  # assertRaises would drop the traceback
            caught = error
        self.assertIs(caught, failing.raised)
        frames = []
        trace = caught.__traceback__
        while trace:
            frames.append(trace.tb_frame.f_code.co_name)
            trace = trace.tb_next
        self.assertEqual(frames[0], "test_python_error_through_objective_c_comes_back_whole")
        self.assertEqual(frames[-1], "fail_")


TRACE = r"""
import KelPy, kelpytest
o = KelPy.lookup('KelPySendDerived').new()
print('START', flush=True)
o.join_with_('a', 'b')
try:
    o.half_('x')
except KelPy.KelPyError:
    pass
try:
    o.raiseNamed_('FixtureException')
except KelPy.KelPyException:
    pass
class P:
    def twice_(self, x):
        return x * 2
    def fail_(self, x):
        raise ValueError(x)
a = KelPy.lookup('NSArray').arrayWithObject_(P())
print('FORWARD', flush=True)
a.makeObjectsPerformSelector_withObject_('twice:', 3)
try:
    a.makeObjectsPerformSelector_withObject_('fail:', 'no')
except ValueError:
    pass
"""


class Trace(unittest.TestCase):
    def test_trace_lines(self):
        child = kelpytest.run_child(TRACE, "-ZNTrace", "YES")
        self.assertEqual(child.returncode, 0, child.stderr)
        lines, forwarded = child.stdout.split("START\n", 1)[1].split("FORWARD\n")
        lines = lines.splitlines()
        self.assertRegex(lines[0], r"^\[<KelPySendDerived: 0x[0-9a-f]+> join:with: 'a' 'b'\]$")
        self.assertEqual(lines[1], "--> 'a+b'")
        self.assertRegex(lines[2], r"^\[.* half: 'x'\]$")
        self.assertEqual(lines[3], "--> [ERROR]: Python object is not a number")
        self.assertRegex(lines[4], r"^  \(while converting argument #2 for ")
        self.assertRegex(lines[5], r"^\[.* raiseNamed: 'FixtureException'\]$")
        self.assertEqual(lines[6], "--> [ERROR]: FixtureException: raised on request")
        # Messages forwarded to Python, one level in.
        lines = forwarded.splitlines()
        self.assertRegex(lines[0], r"^\[<.*> makeObjectsPerformSelector:withObject: 'twice:' 3\]$")
        proxy = r"^  <PyObject: <__main__\.P object at 0x[0-9a-f]+>>"
        self.assertRegex(lines[1], proxy + r"\.\[twice:\]->twice_\(3\)$")
        self.assertEqual(lines[2:4], ["  -->  6", "--> None"])
        self.assertRegex(lines[5], proxy + r"\.\[fail:\]->fail_\('no'\)$")
        self.assertEqual(lines[6], "  -->  [ERROR] <class 'ValueError'>: no")
        self.assertRegex(lines[7], r"^TB: <traceback object at 0x[0-9a-f]+>$")


FAILING = r"""
import KelPy, kelpytest
def rss():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096
empty = KelPy.Class.NSMutableArray.array()
o = KelPy.lookup("KelPySendDerived").new()
base = KelPy.lookup("KelPySendBase")
method = KelPy.Method(empty, "objectAtIndex_")
KelPy.CFun.declare("kp_raise", "v", "KelPyFixture_Raise")
sends = [lambda: empty.objectAtIndex_(5), lambda: empty.msg_send("objectAtIndex:", 5),
         lambda: method(5), lambda: o.msg_send_super(base, "raiseNamed:", "Fixture"),
         KelPy.C.kp_raise]
def fail(send):
    try:
        send()
    except KelPy.KelPyException:
        pass
for send in sends:
    for i in range(1000):
        fail(send)
before = rss()
for i in range(100000):
    fail(sends[i % len(sends)])
print(rss() - before)
"""


class Memory(unittest.TestCase):
    def test_caught_exceptions_leave_nothing_behind(self):
        # Each one went to the thread's lasting pool, which is never emptied
        # while the script runs: about 900 bytes a failure.
        child = kelpytest.run_child(FAILING, measures_memory=True)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertLess(int(child.stdout), 2 * 1024 * 1024)


WAITER = r"""
import threading, KelPy, kelpytest
seen = []
def call():
    seen.append(threading.get_ident())
    return 7
print(KelPy.lookup('KelPySendWaiter').callFromThread_(call), seen != [threading.get_ident()])
"""


# Threads sending at once, each checking what its sends give.
SENDERS = r"""
import threading, KelPy
NSString = KelPy.lookup('NSString')
d = KelPy.lookup('NSMutableDictionary').new()
d.setObject_forKey_('v', 'k')
wrong = []
def send(k):
    s = NSString.stringWithUTF8String_.__RAW__('x' * k)
    for i in range(3000):
        if s.length() != k or d.objectForKey_('k') != 'v':
            wrong.append(k)
            return
threads = [threading.Thread(target=send, args=(k,)) for k in range(1, 9)]
for t in threads: t.start()
send(9)
for t in threads: t.join()
print(wrong)
"""

# The thread holding the senders' turn waits in a method (-lock) for the
# main thread, which is back from a send of its own and waits for the turn.
TURN_HOLDER_WAITS = r"""
import threading, time, KelPy
lock = KelPy.lookup('NSLock').new()
s = KelPy.lookup('NSString').stringWithUTF8String_.__RAW__('abc')
lock.lock()
started = threading.Event()
def holder():
    for i in range(100): s.length()
    started.set()
    lock.lock()
    for i in range(100): s.length()
    lock.unlock()
t = threading.Thread(target=holder)
t.start()
started.wait()
time.sleep(0.2)
begun = time.monotonic()
for i in range(100): s.length()
lock.unlock()
t.join(10)
print(t.is_alive(), time.monotonic() - begun < 5)
"""


class Threads(unittest.TestCase):
    def test_method_waiting_for_a_thread_that_calls_python(self):
        # Holding the GIL through the send would leave both threads waiting.
        child = kelpytest.run_child(WAITER)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertEqual(child.stdout, "7 True\n")

    def test_many_threads_sending_at_once(self):
        child = kelpytest.run_child(SENDERS)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertEqual(child.stdout, "[]\n")

    def test_turn_holder_waiting_in_a_method_for_a_sender(self):
        # The waiter takes the turn after a while instead of waiting for good.
        child = kelpytest.run_child(TURN_HOLDER_WAITS, timeout=30)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertEqual(child.stdout, "False True\n")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
