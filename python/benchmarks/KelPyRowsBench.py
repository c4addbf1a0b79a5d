"""The sends a Python user makes most, each against the plain Python
operation with the same arguments, from one run: every loop is a function
with its objects as locals, and the empty loop is subtracted on both sides.

    KelPyRowsBench.py [--rounds N] [--filter REGEX] [--instructions]

Rows: s.length(); a.objectAtIndex_(0) (an object result);
NSNumber.numberWithInt_(i); d.objectForKey_("k") (a string argument and
result), each against a method of a Python class; Objective-C sorting
objects of a Python class through their compare_ method against sorted()
with cmp_to_key of the same body (per comparison); four threads sending at
once against one (sends a second in all); and the memory of a live object
value (a wrapper of a distinct NSNumber kept in a list), against a Python
int kept the same way.

Times are the best of --rounds rounds (ns an operation).  With
--instructions the script runs itself under valgrind's callgrind and counts
the instructions of each part alone (each part runs once inside exec() of a
string, whose PyRun_StringFlags brackets the count); threads and memory are
left out there.
"""
import argparse
import ctypes
import functools
import glob
import os
import random
import re
import resource
import subprocess
import sys
import tempfile
import threading
import time

import KelPy

LOOP = 20000
THREAD_SENDS = 100000

NSString = KelPy.lookup('NSString')
NSNumber = KelPy.lookup('NSNumber')
NSMutableArray = KelPy.lookup('NSMutableArray')
NSMutableDictionary = KelPy.lookup('NSMutableDictionary')
NSObject = KelPy.lookup('NSObject')
s = NSString.stringWithUTF8String_.__RAW__('hello')
a = NSMutableArray.new()
a.addObject_(NSObject.new())
d = NSMutableDictionary.new()
d.setObject_forKey_('v', 'k')


class Plain:
    def length(self):
        return 5

    def objectAtIndex_(self, i):
        return self

    def objectForKey_(self, k):
        return k

    @classmethod
    def numberWithInt_(cls, i):
        return i


p = Plain()


def case_length(n, s=s):
    for _ in range(n):
        s.length()


def base_length(n, p=p):
    for _ in range(n):
        p.length()


def case_index(n, a=a):
    for _ in range(n):
        a.objectAtIndex_(0)


def base_index(n, p=p):
    for _ in range(n):
        p.objectAtIndex_(0)


def case_number(n, C=NSNumber):
    for i in range(n):
        C.numberWithInt_(i)


def base_number(n, C=Plain):
    for i in range(n):
        C.numberWithInt_(i)


def case_key(n, d=d):
    for _ in range(n):
        d.objectForKey_('k')


def base_key(n, p=p):
    for _ in range(n):
        p.objectForKey_('k')


def empty(n):
    for _ in range(n):
        pass


def empty_i(n):
    for i in range(n):
        pass


counted = [0]


class SortItem(metaclass=KelPy.BoundType):
    def __init__(self):
        self.rank = 0

    def compare_(self, other):
        "-(long)compare:(id)other;"
        # other arrives as its paired instance, as self does.
        a, b = self.rank, other.rank
        return (a > b) - (a < b)

    def countedCompare_(self, other):
        "-(long)countedCompare:(id)other;"
        counted[0] += 1
        a, b = self.rank, other.rank
        return (a > b) - (a < b)


KelPy.Class.NSObject.subclass(SortItem)


class PlainItem:
    def __init__(self, rank):
        self.rank = rank


def cmp(x, y):
    a, b = x.rank, y.rank
    return (a > b) - (a < b)


def counted_cmp(x, y):
    counted[0] += 1
    a, b = x.rank, y.rank
    return (a > b) - (a < b)


random.seed(16)
ranks = [random.randrange(1000000) for _ in range(5000)]
items = NSMutableArray.new()
for r in ranks:
    item = SortItem()
    item.rank = r
    items.addObject_(item)
plain_items = [PlainItem(r) for r in ranks]


def case_sort(n, items=items):
    items.sortedArrayUsingSelector_('compare:')


def base_sort(n, plain=plain_items, key=functools.cmp_to_key(cmp)):
    sorted(plain, key=key)


def nothing(n):
    pass


def sort_comparisons():
    counted[0] = 0
    items.sortedArrayUsingSelector_('countedCompare:')
    objc = counted[0]
    counted[0] = 0
    sorted(plain_items, key=functools.cmp_to_key(counted_cmp))
    return objc, counted[0]


# (name, case, base, case empty, base empty, operations a side (None: n))
ROWS = [
    ('PyLength', case_length, base_length, empty, empty, None),
    ('PyObjectAtIndex', case_index, base_index, empty, empty, None),
    ('PyNumberWithInt', case_number, base_number, empty_i, empty_i, None),
    ('PyObjectForKey', case_key, base_key, empty, empty, None),
    ('PySortThroughPythonCompare', case_sort, base_sort, nothing, nothing, 'sort'),
]


def ops_of(row, n):
    if row[5] == 'sort':
        return sort_comparisons()
    return n, n


def best_time(f, n, rounds):
    best = float('inf')
    for _ in range(rounds):
        start = time.perf_counter()
        f(n)
        best = min(best, time.perf_counter() - start)
    return best


def time_rows(rows, rounds):
    for name, case, base, case_empty, base_empty, _ in rows:
        n = 1 if name.startswith('PySort') else LOOP
        for f in (case, base, case_empty, base_empty):
            f(n)
        # Interleaved, so that a busy spell of the machine hits every part.
        times = {k: float('inf') for k in ('case', 'base', 'ce', 'be')}
        for _ in range(rounds):
            for k, f in (('case', case), ('base', base), ('ce', case_empty), ('be', base_empty)):
                times[k] = min(times[k], best_time(f, n, 1))
        case_ops, base_ops = ops_of((name, case, base, case_empty, base_empty,
                                     'sort' if name.startswith('PySort') else None), n)
        case_ns = (times['case'] - times['ce']) / case_ops * 1e9
        base_ns = (times['base'] - times['be']) / base_ops * 1e9
        print('%-28s case_ns %8.1f  base_ns %7.1f  ratio %6.2f' %
              (name, case_ns, base_ns, case_ns / base_ns), flush=True)


def send_in_threads(count, sends):
    done = threading.Barrier(count + 1)

    def body():
        done.wait()
        case_length(sends)
        done.wait()

    threads = [threading.Thread(target=body) for _ in range(count)]
    for t in threads:
        t.start()
    done.wait()
    start = time.perf_counter()
    done.wait()
    elapsed = time.perf_counter() - start
    for t in threads:
        t.join()
    return count * sends / elapsed


def time_threads(rounds):
    # The rate depends on how often the threads run at once, which a busy
    # machine decides: the context switches and system time a send cost
    # show the wake-ups whatever the load.
    one = max(send_in_threads(1, THREAD_SENDS) for _ in range(rounds))
    before = resource.getrusage(resource.RUSAGE_SELF)
    four = max(send_in_threads(4, THREAD_SENDS) for _ in range(rounds))
    after = resource.getrusage(resource.RUSAGE_SELF)
    sends = 4 * THREAD_SENDS * rounds
    switches = (after.ru_nvcsw + after.ru_nivcsw - before.ru_nvcsw - before.ru_nivcsw) / sends
    system = (after.ru_stime - before.ru_stime) / sends * 1e9
    print('%-28s 4 threads %10.0f sends/s  1 thread %10.0f sends/s  ratio %6.2f  '
          '(4 threads: %.3f switches, %.0f ns system time a send)' %
          ('PyFourThreadsSending', four, one, four / one, switches, system), flush=True)


def resident():
    with open('/proc/self/statm') as f:
        return int(f.read().split()[1]) * os.sysconf('SC_PAGE_SIZE')


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        'arena', 'ordblks', 'smblks', 'hblks', 'hblkhd', 'usmblks', 'fsmblks', 'uordblks',
        'fordblks', 'keepcost')]


def heap_in_use():
    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = MallInfo2
    return libc.mallinfo2().uordblks


kept = []


def grow(make, count):
    before_rss, before_heap, before_blocks = resident(), heap_in_use(), sys.getallocatedblocks()
    values = make(count)
    kept.append(values)
    return ((resident() - before_rss) / count, (heap_in_use() - before_heap) / count,
            (sys.getallocatedblocks() - before_blocks) / count)


def memory():
    count = 200000
    make_numbers = NSNumber.numberWithInt_.__RAW__
    numbers = grow(lambda n: [make_numbers(i + 1000000) for i in range(n)], count)
    ints = grow(lambda n: [i + 1000000 for i in range(n)], count)
    print('%-28s object value %6.1f B resident, %6.1f B C heap, %4.2f Python blocks; '
          'Python int %6.1f B resident' % ('PyValueMemory', numbers[0], numbers[1], numbers[2],
                                           ints[0]), flush=True)


# ---- instruction counts ----

def run_part(f, n):
    exec('F(N)', {'F': f, 'N': n})


def count_parts(rows):
    """Under callgrind: each part once to warm it, then once measured."""
    order = []
    for name, case, base, case_empty, base_empty, _ in rows:
        n = 1 if name.startswith('PySort') else 2000
        for f in (case, base, case_empty, base_empty):
            f(n)
            run_part(f, n)
    for name, case, base, case_empty, base_empty, _ in rows:
        n = 1 if name.startswith('PySort') else 2000
        for part, f in (('case', case), ('base', base), ('ce', case_empty), ('be', base_empty)):
            run_part(f, n)
            order.append((name, part, n))
    with open(os.environ['KELPY_BENCH_ORDER'], 'w') as out:
        for name, part, n in order:
            out.write('%s %s %d\n' % (name, part, n))
        objc, plain = sort_comparisons()
        out.write('sort-ops %d %d\n' % (objc, plain))


def dump_total(path):
    with open(path) as f:
        for line in f:
            if line.startswith('summary:') or line.startswith('totals:'):
                return int(line.split()[1])
    return 0


def instructions(rows, keep):
    folder = keep or tempfile.mkdtemp(prefix='kelpy-rows-')
    os.makedirs(folder, exist_ok=True)
    order_file = os.path.join(folder, 'order')
    env = dict(os.environ, KELPY_BENCH_ORDER=order_file)
    args = ['valgrind', '--tool=callgrind', '--collect-atstart=no',
            '--toggle-collect=PyRun_StringFlags', '--dump-after=PyRun_StringFlags',
            '--callgrind-out-file=' + os.path.join(folder, 'callgrind.out'),
            sys.executable, os.path.abspath(__file__), '--count-parts',
            '--filter', '|'.join(re.escape(r[0]) for r in rows)]
    done = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True)
    if done.returncode != 0:
        sys.stderr.write(done.stderr[-3000:])
        sys.exit(1)
    dumps = sorted(glob.glob(os.path.join(folder, 'callgrind.out.*')),
                   key=lambda p: int(p.rsplit('.', 1)[1]))
    lines = open(order_file).read().split('\n')
    sort_ops = [l for l in lines if l.startswith('sort-ops')][0].split()[1:]
    parts = [l.split() for l in lines if l and not l.startswith('sort-ops')]
    # Start-up may run strings too: the parts are the last dumps.
    if len(dumps) < len(parts):
        sys.exit('%d dumps for %d parts' % (len(dumps), len(parts)))
    dumps = dumps[len(dumps) - len(parts):]
    counts = {}
    for (name, part, n), path in zip(parts, dumps):
        counts[(name, part)] = (dump_total(path), int(n))
        if keep:
            os.rename(path, os.path.join(folder, 'callgrind.%s.%s' % (name, part)))
    for name, *_ in rows:
        (c, n), (b, _), (ce, _), (be, _) = (counts[(name, k)] for k in ('case', 'base', 'ce', 'be'))
        case_ops, base_ops = (int(sort_ops[0]), int(sort_ops[1])) if name.startswith('PySort') \
            else (n, n)
        case_i = (c - ce) / case_ops
        base_i = (b - be) / base_ops
        print('%-28s case_instr %8.0f  base_instr %7.0f  ratio %6.2f' %
              (name, case_i, base_i, case_i / base_i), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--rounds', type=int, default=7)
    parser.add_argument('--filter', default='')
    parser.add_argument('--instructions', action='store_true')
    parser.add_argument('--keep', default=None, help='folder for the per-part profiles')
    parser.add_argument('--count-parts', action='store_true', help=argparse.SUPPRESS)
    options = parser.parse_args()
    picked = re.compile(options.filter)
    rows = [r for r in ROWS if picked.search(r[0])]
    if options.count_parts:
        count_parts(rows)
        return
    if options.instructions:
        instructions(rows, options.keep)
        return
    time_rows(rows, options.rounds)
    if picked.search('PyFourThreadsSending'):
        time_threads(options.rounds)
    if picked.search('PyValueMemory'):
        memory()


if __name__ == '__main__':
    main()
