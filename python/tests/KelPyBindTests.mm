// Python classes bound to Objective-C classes, Python methods called from
// Objective-C and Python, key-value access, errors, threads and lifetimes.
// Each case is Python code run with `bind(name, cls)` in its namespace,
// which makes the Objective-C class `name` under NSObject and binds the
// Python class to it.
#include "KelPyTestSupport.h"

#include "define/KelPyBind.h"
#include "objects/KelPyObjects.h"
#include "convert/KelPyConvertPrivate.h"

#import <Foundation/Foundation.h>

#include <gtest/gtest.h>

#include <string>

#include <KelCore/ZNClass.h>
#include <KelCore/ZNException.h>
#include <KelCore/Bridge/ZNThread.h>
#include <objc/message.h>

@interface NSObject (KelPyBindTests)
- (id)performSelector:(SEL)selector withObject:(id)a;
- (id)valueForKey:(NSString *)key;
- (void)takeValue:(id)value forKey:(NSString *)key;
- (id)_allKeys;
- (int)add:(int)a;
@end

// Counts its deallocations: who frees a bound object shows in the count.
@interface KelPyDeallocCounter : NSObject
+ (int)deallocCount;
@end

static int sKelPyDeallocs;

@implementation KelPyDeallocCounter
+ (int)deallocCount {
    return sKelPyDeallocs;
}
- (void)dealloc {
    sKelPyDeallocs++;
    [super dealloc];
}
@end

// Takes the GIL as a callback of Python's may, from a method that a send
// runs without it, and calls a method of `target` while it holds it.
@interface KelPyHoldsGIL : NSObject
+ (id)valueHoldingGIL:(id)target;
@end

@interface NSObject (KelPyHoldsGIL)
- (id)value;
@end

@implementation KelPyHoldsGIL
+ (id)valueHoldingGIL:(id)target {
    PyGILState_STATE state = PyGILState_Ensure();
    id value = [target value];
    PyGILState_Release(state);
    return value;
}
@end

namespace {

PyObject *bindFunction(PyObject *, PyObject *args) {
    const char *name = nullptr;
    PyObject *pythonClass = nullptr;
    const char *superName = "NSObject";
    if (!PyArg_ParseTuple(args, "sO|s", &name, &pythonClass, &superName))
        return nullptr;
    ZNDStrHolder err;
    Class cls = objc_lookUpClass(name);
    if (!cls) {
        cls = ZNClass_Create(objc_lookUpClass(superName), name, 0, err.get());
        if (!cls) {
            KelPy_RaiseErrorStr(err.get());
            return nullptr;
        }
        ZNClass_Register(cls);
    }
    if (!KelPy_BindClass(cls, pythonClass, nullptr, nullptr, err.get())) {
        KelPy_RaiseErrorStr(err.get());
        return nullptr;
    }
    return KelPyObject_New(reinterpret_cast<id>(cls), nullptr);
}

PyMethodDef kBind = {"bind", bindFunction, METH_VARARGS, nullptr};

// Runs the code with `bind` and `KelPy`; its namespace, or a test failure.
PyObject *run(const char *code) {
    PyObject *module = KelPyTest_Module();
    EXPECT_TRUE(module);
    PyObject *bind = PyCFunction_New(&kBind, nullptr);
    PyObject *builtins = PyEval_GetBuiltins();
    PyDict_SetItemString(builtins, "bind", bind);
    Py_DECREF(bind);
    // Failures report the whole traceback.
    PyObject *text = PyUnicode_FromString(code);
    PyDict_SetItemString(builtins, "_bind_test_code", text);
    Py_XDECREF(text);
    std::string error;
    PyObject *names = KelPyTest_Run("import traceback as _tb\n"
                                    "try:\n"
                                    "    exec(_bind_test_code, globals())\n"
                                    "except BaseException:\n"
                                    "    raise AssertionError(_tb.format_exc())\n",
                                    &error);
    EXPECT_TRUE(names) << error;
    return names;
}

#define RUN(code)                                                                                  \
    do {                                                                                           \
        id pool_ = [NSAutoreleasePool new];                                                        \
        PyObject *names_ = run(code);                                                              \
        Py_XDECREF(names_);                                                                        \
        [pool_ release];                                                                           \
    } while (0)

TEST(KelPyBinding, PairedInstancesAndTheirRepr) {
    RUN(R"(
class Point:
    def __init__(self):
        self.x = 1
    def double_(self, a):
        return a * 2
cls = bind('PyBindPoint', Point)
o = cls.new()
p = KelPy.py(o)
assert type(p) is Point, type(p)
assert p.x == 1
assert KelPy.py(o) is p
r = repr(p)
assert r.startswith('{<') and '=' in r and r.endswith('}'), r
assert o.double_(21) == 42
assert p.double_(4) == 8
# Attributes it lacks are messages to its object.
assert p.hash() == o.hash()
# Selectors no method declares are forwarded to the instance's attributes.
p.dyn_ = lambda x: x * 2
assert o.respondsToSelector_('dyn:')
assert not o.respondsToSelector_('nothingLikeIt:')
assert o.performSelector_withObject_('dyn:', 21) == 42
o.release()
)");
}

// A bound instance reads its attributes as Python would with the bridge's
// __getattr__ last, whatever the class brings and whatever is assigned to
// the class afterwards.
TEST(KelPyBinding, AttributeReadsKeepPythonsOrder) {
    RUN(R"(
class Item:
    kind = 'item'
    def __init__(self):
        self.rank = 4
    @property
    def gone(self):
        raise AttributeError('gone')
    def __getattr__(self, name):
        if name.startswith('own_'):
            return name
        raise AttributeError(name)
cls = bind('PyBindAttrItem', Item)
o = cls.new()
p = KelPy.py(o)
assert (p.rank, p.kind, p.own_x) == (4, 'item', 'own_x')
# Past the instance, its class and the class's own __getattr__: messages.
assert p.hash() == o.hash()
# A property that raises AttributeError leaves the name to __getattr__,
# and so to a message.
assert type(p.gone) is type(p.hash), p.gone
class Picky:
    def __init__(self):
        self.rank = 5
    def __getattribute__(self, name):
        return 'picked' if name == 'magic' else object.__getattribute__(self, name)
q = KelPy.py(bind('PyBindAttrPicky', Picky).new())
assert (q.magic, q.rank, q.hash() == KelPy.obj(q).hash()) == ('picked', 5, True)
class PyBindAttrSub(Item):
    def __getattribute__(self, name):
        return 'sub' if name == 'magic' else object.__getattribute__(self, name)
s = PyBindAttrSub()
assert (s.magic, s.rank, s.own_y, s.className()) == ('sub', 4, 'own_y', 'PyBindAttrSub')
t = Item()
assert (t.rank, t.className()) == (4, 'PyBindAttrItem')
# Assigned to the class afterwards, either name is what reads go through.
Item.__getattribute__ = lambda self, name: 'later' if name == 'magic' else object.__getattribute__(self, name)
assert (p.magic, p.rank) == ('later', 4)
del Item.__getattribute__
release = o.release
Item.__getattr__ = lambda self, name: 'replaced'
assert (p.rank, p.anything) == (4, 'replaced')
release()
)");
}

TEST(KelPyBinding, OwnMappingMethodsAreKept) {
    RUN(R"(
class Bag:
    def __len__(self):
        return 7
    def __getitem__(self, key):
        return key * 2
cls = bind('PyBindBag', Bag)
b = KelPy.py(cls.new())
assert len(b) == 7
assert b[3] == 6
class Plain:
    pass
pcls = bind('PyBindPlain', Plain)
p = KelPy.py(pcls.new())
assert len(p) == len(KelPy.lookup('NSObject').new())
)");
}

TEST(KelPyBinding, ObjectiveCCallsPythonMethods) {
    RUN(R"(
class Num:
    def __init__(self):
        self.v = 0
    def value(self):
        return self.v
    def compare_(self, other):
        a, b = self.v, KelPy.py(other).v
        return -1 if a < b else (1 if a > b else 0)
cls = bind('PyBindNum', Num)
nums = []
for v in (3, 1, 2):
    o = cls.new()
    KelPy.py(o).v = v
    nums.append(o)
arr = KelPy.lookup('NSMutableArray').new()
for o in nums:
    arr.addObject_(o)
s = arr.sortedArrayUsingSelector_('compare:')
assert [KelPy.py(s.objectAtIndex_(i)).v for i in range(3)] == [1, 2, 3]
assert nums[0].performSelector_('value') == 3
)");
}

// A Python method called from the method of a send takes the GIL back
// with the state the send gave up; one called while that method holds the
// GIL (or from a send inside such a call) must not take it again.
TEST(KelPyBinding, PythonMethodsCalledDuringASend) {
    RUN(R"(
class Held:
    def __init__(self):
        self.v = 0
    def value(self):
        return self.v
    def compare_(self, other):
        "-(long)compare:(id)other;"
        holder = KelPy.lookup('KelPyHoldsGIL')
        a = holder.valueHoldingGIL_(self)
        b = other.value()
        return -1 if a < b else (1 if a > b else 0)
cls = bind('PyBindHeld', Held)
arr = KelPy.lookup('NSMutableArray').new()
for v in (5, 3, 9, 1, 7, 2):
    o = cls.new()
    KelPy.py(o).v = v
    arr.addObject_(o)
for _ in range(3):
    s = arr.sortedArrayUsingSelector_('compare:')
    assert [s.objectAtIndex_(i).value() for i in range(6)] == [1, 2, 3, 5, 7, 9]
    assert KelPy.lookup('KelPyHoldsGIL').valueHoldingGIL_(arr.objectAtIndex_(0)) == 5
)");
}

TEST(KelPyBinding, DeclarationsInDocStrings) {
    RUN(R"(
class Calc:
    """@[a b]; @{int x; double y;} The calculator."""
    def add_to_(self, a, b):
        "-(int)add:(int)a to:(int)b; adds"
        return a + b
    def hidden(self):
        "@skip"
        return 1
    def f_(self, a):
        return a
    def m(self, _cmd, x):
        return (_cmd, x)
    def last(self, x, _cmd):
        return (_cmd, x)
    def kw(self, x, **kw):
        return kw['_cmd']
    def va(self, *args):
        return len(args)
    def many_(self, a, b, c, d, e, f, g, h, i, j, k, l, m, n):
        return [a, n]
cls = bind('PyBindCalc', Calc)
o = cls.new()
assert o.add_to_(2, 3) == 5
assert o.respondsToSelector_('add:to:')
assert not o.respondsToSelector_('hidden') or KelPy.py(o).hidden() == 1
assert o.f_(4) == 4
sel, x = o.m_(9)
assert x == 9 and str(sel) == 'm:', (sel, x)
sel, x = o.last_(8)
assert x == 8 and str(sel) == 'last:', sel
assert str(o.kw_(1)) == 'kw:'
assert o.va() == 0
assert list(o.many_(*range(14))) == [0, 13]
def names(a):
    return [str(a.objectAtIndex_(i)) for i in range(a.count())]
assert names(o._allKeys()) == ['a', 'b'], names(o._allKeys())
# Ivar group first, no semicolon: read the same; names of each level.
class CalcKid(Calc):
    """@{int k;}
    @[c d] More text."""
kid = CalcKid()
assert kid.className() == 'CalcKid'
kid['k'] = 5
assert kid['k'] == 5
assert names(kid._allKeys()) == ['c', 'd', 'a', 'b'], names(kid._allKeys())
class Broken(Calc):
    """@{int k;"""
try:
    KelPy.obj(Broken())
except KelPy.KelPyError as e:
    assert 'unbalanced' in str(e), str(e)
else:
    raise AssertionError('no error')
)");
}

TEST(KelPyBinding, SubclassesBecomeClassesOnFirstUse) {
    RUN(R"(
class Base:
    def who(self):
        return 'base'
    def chain(self):
        return 'base'
bind('PyBindBase', Base)
class Derived(Base):
    """@{int extra;}"""
    def who(self):
        return 'derived'
d = Derived()
o = KelPy.obj(d)
assert d.className() == 'Derived', d.className()
assert o.who() == 'derived'
assert o.chain() == 'base'
assert d.superclass() is Base
assert KelPy.lookup('Derived')
o['extra'] = 4
assert o['extra'] == 4
)");
}

TEST(KelPyBinding, BindingErrors) {
    RUN(R"(
def raises(text, f, *args):
    try:
        f(*args)
    except Exception as e:
        assert text in str(e), (text, str(e))
    else:
        raise AssertionError('no error: ' + text)
class A: pass
class B: pass
bind('PyBindA', A)
bind('PyBindB', B)
class AB(A, B): pass
raises('are both bound', lambda: KelPy.obj(AB()))
raises('is already bound', bind, 'PyBindA2', A)
class C(A): pass
raises('is already bound', bind, 'PyBindC', C)
class Slotted:
    __slots__ = ('a',)
raises('weak references', bind, 'PyBindSlotted', Slotted)
class Circ: pass
class SubCirc(Circ): pass
bind('PyBindCircBase', SubCirc)
raises('circular class hierarchy', bind, 'PyBindCircTop', Circ, 'PyBindCircBase')
)");
}

TEST(KelPyBinding, CategoriesOnClassesAndObjects) {
    RUN(R"(
def raises(text, f, *args):
    try:
        f(*args)
    except Exception as e:
        assert text in str(e), (text, str(e))
    else:
        raise AssertionError('no error: ' + text)
NSObject = KelPy.lookup('NSObject')
o = NSObject.new()
def greet(self):
    return 'hi'
o.category([greet])
assert o.greet() == 'hi'
import ctypes
rt = ctypes.CDLL('libobjc.so.4')
rt.object_getClassName.restype = ctypes.c_char_p
rt.object_getClassName.argtypes = [ctypes.c_void_p]
import re
def class_name(w):
    address = int(re.search(r'0x([0-9a-f]+)', repr(w)).group(1), 16)
    return rt.object_getClassName(address).decode()
name = class_name(o)
assert name == '@NSObject@' + re.search(r'0x([0-9a-f]+)', repr(o)).group(1), name
def bye(self):
    return 'bye'
o.category([bye])
assert class_name(o) == name
assert o.bye() == 'bye'
other = NSObject.new()
assert not other.respondsToSelector_('greet')
def nothere(self):
    return 0
raises('is not declared', o.extend, [nothere])
raises('bad method list', o.category, 5)
raises('is not callable', o.category, [5])
raises('', o.category, {'-(nonsense x)y': greet})
raises('too many arguments', o.category, [eval('lambda self, ' + ', '.join('a%d' % i for i in range(70)) + ': 0')])
raises('cannot extend nil', KelPy.nil.category, [greet])
raises('method prototypes must be strings', o.category, {5: greet})
# A named category's protocols: names or protocol objects.
def tagged(self):
    return 'tagged'
for protocols, text in [
        (['NoSuchProtocolHere'], 'invalid protocol object in protocol list --- no protocol "NoSuchProtocolHere"'),
        ([KelPy.nil], 'nil protocol in protocol list'),
        ([other], 'not a protocol object in protocol list')]:
    raises(text, NSObject.category, 'PyCatBad', [tagged], protocols)
assert not other.respondsToSelector_('tagged'), 'a refused category adds nothing'
NSObject.category('PyCatTagged', [tagged], ['NSCopying'])
assert other.tagged() == 'tagged'
)");
}

TEST(KelPyKeyValue, ReadsAndWrites) {
    RUN(R"(
class Person:
    """@[name age]"""
    def __init__(self):
        self.name = 'Ann'
        self.age = 7
    def title(self):
        return 'Dr'
    def setName_(self, value):
        self.name = 'set:' + str(value)
cls = bind('PyBindPerson', Person)
o = cls.new()
assert o.valueForKey_('title') == 'Dr', o.valueForKey_('title')
assert o.valueForKey_('age') == 7, o.valueForKey_('age')
assert KelPy.is_nil(o.valueForKey_('missing'))
o.takeValue_forKey_('Bob', 'name')
assert KelPy.py(o).name == 'set:Bob', KelPy.py(o).name
o.takeValue_forKey_(9, 'age')
assert KelPy.py(o).age == 9, KelPy.py(o).age
keys = o._allKeys()
assert [str(keys.objectAtIndex_(i)) for i in range(keys.count())] == ['name', 'age'], [str(keys.objectAtIndex_(i)) for i in range(keys.count())]
)");
}

TEST(KelPyBoundErrors, PythonExceptionsCrossObjectiveC) {
    RUN(R"(
class Bad:
    def fail(self):
        raise ValueError('deep trouble')
    def text(self):
        "-(char *)text;"
        return 'abc'
cls = bind('PyBindBad', Bad)
o = cls.new()
try:
    o.fail()
except ValueError as e:
    assert str(e) == 'deep trouble'
    assert e.__traceback__ is not None
else:
    raise AssertionError('no error')
assert o.text() == 'abc'
)");
    // From Objective-C: a ZNPythonException whose reason is the Python error's text.
    id pool = [NSAutoreleasePool new];
    id object = [[objc_lookUpClass("PyBindBad") alloc] init];
    PyThreadState *saved = PyEval_SaveThread();
    id failure = ZNGuard([&] { [object performSelector:sel_registerName("fail")]; });
    PyEval_RestoreThread(saved);
    ASSERT_TRUE(failure);
    EXPECT_TRUE([[failure name] isEqual:ZNPythonException]);
    EXPECT_STREQ([[failure reason] UTF8String], "deep trouble");
    saved = PyEval_SaveThread();
    const char *text = nullptr;
    failure = ZNGuard([&] {
        text = reinterpret_cast<const char *(*)(id, SEL)>(
            objc_msg_lookup(object, sel_registerName("text")))(object, sel_registerName("text"));
    });
    PyEval_RestoreThread(saved);
    EXPECT_FALSE(failure);
    EXPECT_STREQ(text, "abc");
    [object release];
    [pool release];
}

TEST(KelPyBoundErrors, LoadClassIsTheAutoloadHook) {
    RUN(R"(
import sys, types
m = types.ModuleType('PyAutoBound')
class PyAutoBound(metaclass=KelPy.BoundType):
    def hello(self):
        return 'auto'
m.PyAutoBound = PyAutoBound
sys.modules['PyAutoBound'] = m
def load(name):
    mod = __import__(name)
    bind(name, getattr(mod, name))
    return mod
import builtins
builtins._kelpy_load = KelPy.load_class
KelPy.load_class = load
)");
    Class cls = objc_getClass("PyAutoBound");
    ASSERT_TRUE(cls);
    EXPECT_EQ(objc_getClass("PyNoSuchModuleClass"), Nil);
    RUN(R"(
import KelPy
o = KelPy.lookup('PyAutoBound').new()
assert o.hello() == 'auto'
import builtins
KelPy.load_class = builtins._kelpy_load
)");
}

} // namespace

namespace {

// The thread's current method frame, as the super and ex helpers read it.
PyObject *frameFunction(PyObject *, PyObject *) {
    id receiver = nil;
    Class cls = Nil;
    int depth = 0;
    if (!ZNThread_MethodFrame(ZNThread_State(), &receiver, &cls, &depth))
        Py_RETURN_NONE;
    PyObject *object = KelPy_WrapperForIdOrError(receiver);
    if (!object)
        return nullptr;
    return Py_BuildValue("(Ns)", object, cls ? class_getName(cls) : "Nil");
}

PyMethodDef kFrame = {"method_frame", frameFunction, METH_NOARGS, nullptr};

TEST(KelPyMethodFrames, InsideMethodsCalledFromPythonAndObjectiveC) {
    ASSERT_TRUE(KelPyTest_Module());
    PyObject *frame = PyCFunction_New(&kFrame, nullptr);
    PyDict_SetItemString(PyEval_GetBuiltins(), "method_frame", frame);
    Py_DECREF(frame);
    RUN(R"(
class Top:
    def where(self):
        return method_frame()[1]
bind('PyFrameTop', Top)
class Mid(Top):
    def where(self):
        return ('mid', method_frame()[1], Top.where(self))
class Low(Top):
    pass
t = Top()
assert t.where() == 'PyFrameTop'
assert tuple(Mid().where()) == ('mid', 'Mid', 'PyFrameTop')
# An inherited method names the class that defines it, not the instance's.
assert Low().where() == 'PyFrameTop'
# From Objective-C: the dispatch's frame.
assert str(KelPy.obj(t).performSelector_('where')) == 'PyFrameTop'
low = KelPy.obj(Low())
assert str(low.performSelector_('where')) == 'PyFrameTop'
assert method_frame() is None
)");
}

TEST(KelPyThreads, MethodCalledFromAnotherThreadWhilePythonWaits) {
    RUN(R"(
import KelPy
class Worker:
    def work(self):
        self.done = 'yes'
        return None
cls = bind('PyBindWorker', Worker)
w = cls.new()
t = KelPy.lookup('NSThread').alloc().initWithTarget_selector_object_(w, 'work', None)
t.start()
# Objective-C waits with the GIL given up; the thread's call takes it.
NSDate = KelPy.lookup('NSDate')
loops = 0
while not KelPy.py(w).__dict__.get('done') and loops < 2000:
    KelPy.lookup('NSThread').sleepUntilDate_(NSDate.dateWithTimeIntervalSinceNow_(0.005))
    loops += 1
assert KelPy.py(w).done == 'yes'
)");
}

TEST(KelPyLifetimes, RetainKeepsTheInstanceAndTheLastReleaseFreesBoth) {
    RUN(R"(
import gc, weakref
class Life:
    pass
cls = bind('PyBindLife', Life)
o = cls.new()
p = KelPy.py(o)
r = weakref.ref(p)
keeper = KelPy.lookup('NSMutableArray').new()
keeper.addObject_(o)
o.release()
del o, p
gc.collect()
assert r() is not None, 'Objective-C holds the object: the instance lives'
keeper.removeAllObjects()
gc.collect()
assert r() is None, 'the last release frees the instance'
# A Python-made instance releases its object when it goes.
q = Life()
obj = KelPy.obj(q)
addr = repr(obj)
del obj
held = KelPy.lookup('NSMutableArray').new()
del q
gc.collect()
)");
}

TEST(KelPyBadInput, ErrorsNeverCrash) {
    RUN(R"(
NSObject = KelPy.lookup('NSObject')
o = NSObject.new()
cases = [
    5, 'text', [5], [None], {'-(int': lambda self: 0}, {5: lambda self: 0},
    {'-(int)f:(int)a;': 5}, [lambda: 0],
    [eval('lambda self, ' + ', '.join('a%d' % i for i in range(200)) + ': 0')],
]
for methods in cases:
    try:
        o.category(methods)
    except Exception:
        pass
for bad in (5, None, NSObject):
    try:
        bind('PyBindBad%d' % id(bad), bad)
    except Exception:
        pass
for name in ('', 'a b', 'os; import os', '__import__("os")', 'x' * 5000):
    try:
        KelPy.load_class(name)
    except ImportError:
        pass
    else:
        raise AssertionError('imported ' + name[:20])
try:
    o.category('Cat', [lambda self: 0], ['NoSuchProtocolAnywhere'])
except TypeError as e:
    assert 'no protocol' in str(e), str(e)
else:
    raise AssertionError('no error')
)");
}

} // namespace

namespace {

// Sends from Python to Python-defined methods run the callable directly:
// each case gives what the runtime's road gives, and a method replaced or
// removed after a send is seen by the next one.
TEST(KelPyDirectInvocation, SameAsThroughTheRuntime) {
    ASSERT_TRUE(KelPyTest_Module());
    PyObject *frame = PyCFunction_New(&kFrame, nullptr);
    PyDict_SetItemString(PyEval_GetBuiltins(), "method_frame", frame);
    Py_DECREF(frame);
    RUN(R"py(
# The Python names differ from the selectors: the instance's attributes
# miss them, and the calls are sends.
class Calc:
    def py_add(self, a):
        '-(int)add:(int)a;'
        return a + 1
    def py_nothing(self):
        '-(void)nothing;'
        return 5
    def py_text(self):
        '-(char *)text;'
        return 'abc'
    def py_bad(self):
        '-(int)bad;'
        return 'not a number'
    def py_fail(self, a):
        '-fail:a;'
        raise KeyError(a)
    def py_who(self, _cmd, a):
        '-who:a;'
        return (_cmd, method_frame()[1], a is self)
    def py_me(self):
        '-me;'
        return self
cls = bind('PyDirectCalc', Calc)
o = cls.new()
# One object's own methods live in a hidden class named after the object.
p = KelPy.lookup('NSObject').new()
p.category({'-(int)worse;': lambda self: 'not a number'})
cases = [
    lambda: o.add_(41),
    lambda: o.add_(2.9),
    lambda: o.add_('x'),
    lambda: o.nothing(),
    lambda: o.text(),
    lambda: o.bad(),
    lambda: o.fail_('k'),
    lambda: o.who_(o),
    lambda: o.me() is o,
    lambda: p.worse(),
]
def outcome(case):
    try:
        return ('value', repr(case()))
    except Exception as e:
        # Without the exceptions' addresses.
        return ('error', type(e).__name__, re.sub('0x[0-9a-f]+', '', str(e).split('\n')[0]))
import re
direct = [outcome(c) for c in cases]
KelPy.Config.direct_invoke = 0
try:
    runtime = [outcome(c) for c in cases]
finally:
    KelPy.Config.direct_invoke = 1
for i, (d, r) in enumerate(zip(direct, runtime)):
    assert d == r, (i, d, r)
assert direct[0] == ('value', '42'), direct[0]
assert direct[1] == ('value', '3'), direct[1]
assert direct[2][0] == 'error', direct[2]
assert direct[3] == ('value', 'None'), direct[3]
assert direct[4] == ('value', "'abc'"), direct[4]
assert direct[5][0] == 'error', direct[5]
assert direct[6] == ('error', 'KeyError', "'k'"), direct[6]
assert direct[7] == ('value', "('who:', 'PyDirectCalc', True)"), direct[7]
assert direct[8] == ('value', 'True'), direct[8]
assert direct[9][0] == 'error', direct[9]
assert 'bad return value from -[NSObject worse]' in direct[9][2], direct[9]
# The Python error itself, its traceback down to the method.
try:
    o.fail_('k')
except KeyError as e:
    tb = e.__traceback__
    while tb.tb_next:
        tb = tb.tb_next
    assert tb.tb_frame.f_code.co_name == 'py_fail', tb.tb_frame.f_code.co_name
# Replaced after a send: the next send runs the new method.
assert o.add_(1) == 2
cls.extend({'-(int)add:(int)a;': lambda self, a: a * 10})
assert o.add_(1) == 10, o.add_(1)
cls.category({'-(int)add:(int)a;': lambda self, a: a * 100})
assert o.add_(1) == 100, o.add_(1)
)py");
}

} // namespace

namespace {

TEST(KelPyMethodFrames, SuperAndExHelpersInsideMethods) {
    RUN(R"py(
class SBase:
    def who(self):
        return 'base'
    def py_version(self):
        '-(id)version;'
        return 'first'
cls = bind('PySuperBase', SBase)
# A newer definition of -version; ex reaches the older one.
cls.category({'-(id)version;': lambda self: 'second+' + KelPy.ex.version()})
class PySuperMid(SBase):
    def who(self):
        return 'mid+' + KelPy.super.who()
class PySuperLow(PySuperMid):
    pass
for direct in (1, 0):
    KelPy.Config.direct_invoke = direct
    try:
        # From Python: the method itself, or a send (no attribute -version).
        assert PySuperMid().who() == 'mid+base'
        assert SBase().version() == 'second+first'
        # An inherited method through a subclass instance starts super at
        # its defining class's superclass: no recursion.
        assert PySuperLow().who() == 'mid+base'
        # From Objective-C.
        assert str(PySuperMid().performSelector_('who')) == 'mid+base'
        assert str(PySuperLow().performSelector_('who')) == 'mid+base'
        assert str(SBase().performSelector_('version')) == 'second+first'
    finally:
        KelPy.Config.direct_invoke = 1
)py");
}

TEST(KelPyLifetimes, PythonFreeingABoundInstanceDeallocatesItsObject) {
    RUN(R"py(
import gc
class Counted:
    pass
bind('PyBindCounted', Counted, 'KelPyDeallocCounter')
counter = KelPy.lookup('KelPyDeallocCounter')
before = counter.deallocCount()
q = Counted()
KelPy.obj(q).hash()
del q
gc.collect()
assert counter.deallocCount() == before + 1, (before, counter.deallocCount())
)py");
}

// GNUstep forwards a message an Object-rooted class lacks through
// -methodSignatureForSelector: and -forwardInvocation:, which a bound
// class answers with the instance's attributes.
// Whether an Object-rooted bound class forwards a message to a Python
// attribute of its instance.
bool rootedClassForwards() {
    id pool = [NSAutoreleasePool new];
    RUN(R"py(
class Rooted:
    pass
bind('PyBindRooted', Rooted, 'Object')
)py");
    // Object has no +alloc: the object is made here, its instance on first sight.
    id object = class_createInstance(objc_lookUpClass("PyBindRooted"), 0);
    PyObject *instance = object ? KelPy_ValueFromIdOrError(object) : nullptr;
    if (!instance)
        return false;
    PyDict_SetItemString(PyEval_GetBuiltins(), "_rooted", instance);
    RUN(R"py(
import builtins
builtins._rooted.twice_ = lambda x: x + x
)py");
    SEL twice = sel_registerName("twice:");
    id result = nil;
    PyThreadState *saved = PyEval_SaveThread();
    id failure = ZNGuard([&] {
        result = reinterpret_cast<id (*)(id, SEL, id)>(objc_msg_lookup(object, twice))(
            object, twice, @"ab");
    });
    PyEval_RestoreThread(saved);
    if (failure)
        fprintf(stderr, "%s\n", [[failure reason] UTF8String]);
    bool forwarded = !failure && [result isEqual:@"abab"];
    PyDict_DelItemString(PyEval_GetBuiltins(), "_rooted");
    Py_DECREF(instance);
    [pool release];
    return forwarded;
}

// In a child: a fault here recursed until the stack ran out.
TEST(KelPyBinding, ForwardingOnAnObjectRootedClass) {
    ASSERT_TRUE(KelPyTest_Module());
    EXPECT_EXIT(exit(rootedClassForwards() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
