"""Calls every module function, wrapper method and slot with bad arguments;
run in a child python3 by test_bad_input.py.  Prints one line per call that
did not raise an ordinary Python exception nor return, and "done" at the end."""
import itertools
import sys
import threading

import KelPy
import kelpytest


def bad_values():
    return [None, 0, -1, 2**64, -2**100, 1.5, float("nan"), "", "\ud800", "a\0b",
            "A" * 100000, b"\xff", bytearray(b"x"), [], {}, object(), (1,),
            kelpytest.dead_wrapper(), KelPy.nil, KelPy.class_get("NSObject")]


def argument_lists(values):
    yield ()
    for value in values:
        yield (value,)
    few = values[::3]
    for pair in itertools.product(few, repeat=2):
        yield pair
    for triple in itertools.product(few[:4], repeat=3):
        yield triple


def attempt(label, function, *args):
    try:
        function(*args)
    except Exception:
        pass
    except BaseException as error:  # anything else is a fault
        print("%s%r: %s" % (label, args[:2], type(error).__name__), flush=True)


def module_functions(values):
    names = [n for n, v in vars(KelPy).items()
             if type(v).__name__ == "builtin_function_or_method"]
    for name in names:
        function = getattr(KelPy, name)
        for args in argument_lists(values):
            attempt(name, function, *args)
            if name in ("cdefine", "cinclude", "unparse"):
                attempt(name + " with keywords", lambda *a: function(*a, out="x", prefix=3), *args)


def wrappers():
    kept = [kelpytest.new(name) for name in ("NSObject", "NSMutableDictionary", "NSMutableArray")]
    return [kelpytest.wrap(a) for a in kept] + [
        KelPy.nil, KelPy.class_get("NSObject"), KelPy.lookup("#NSObject"),
        kelpytest.dead_wrapper(), kelpytest.wrap(kelpytest.protocol())]


def wrapper_methods(values):
    for wrapper in wrappers():
        for name in wrapper.__members__ + ["__dir__"]:
            try:
                method = getattr(wrapper, name)
            except Exception:
                continue
            for args in argument_lists(values):
                attempt(repr(wrapper) + "." + name, method, *args)


def wrapper_slots(values):
    import operator
    for wrapper in wrappers():
        label = repr(wrapper)
        for slot in (repr, str, hash, len, bool, dir, iter, operator.not_):
            attempt(label + " " + slot.__name__, slot, wrapper)
        attempt(label + " call", wrapper)
        for value in values:
            for op in (operator.eq, operator.ne, operator.lt, operator.ge, operator.contains,
                       operator.getitem, operator.delitem, getattr, hasattr, delattr):
                attempt(label + " " + op.__name__, op, wrapper, value)
                attempt(label + " reflected " + op.__name__, op, value, wrapper)
            attempt(label + " setitem", operator.setitem, wrapper, value, value)
            attempt(label + " setattr", setattr, wrapper, "x", value)
            attempt(label + " call", wrapper, value)
        attempt(label + " long name", getattr, wrapper, "A" * 100000)


SELECTORS = ["description", "hash", "class", "isEqual:", "isKindOfClass:", "respondsToSelector:",
             "objectAtIndex:", "addObject:", "setObject:forKey:", "removeObjectForKey:",
             "valueForKey:", "setValue:forKey:", "performSelector:", "performSelector:withObject:",
             "copy", "noSuchSelector:", "x" * 600]


def sends(values):
    import operator
    few = values[::2]
    for wrapper in wrappers():
        label = repr(wrapper)
        for selector in SELECTORS + few:
            for args in argument_lists(few):
                attempt(label + " msg_send", wrapper.msg_send, selector, *args)
                attempt(label + " msg_send__RAW__", wrapper.msg_send__RAW__, selector, *args)
            for cls in few + [KelPy.class_get("NSObject"), KelPy.class_get("NSArray")]:
                attempt(label + " super", wrapper.msg_send_super, cls, selector, *few[:2])
                for index in (0, 1, -1, 7, 2**40):
                    attempt(label + " ex", wrapper.msg_send_ex, cls, index, selector)
        for name in [s.replace(":", "_") for s in SELECTORS] + ["_", "__", "a:b", "_x_y"]:
            try:
                method = getattr(wrapper, name)
            except Exception:
                continue
            for args in argument_lists(few):
                attempt(label + "." + name, method, *args)
            for attribute in ("action", "name", "target", "targetClass", "types", "signature",
                              "argumentTypes", "returnType", "argc", "__RAW__", "bogus"):
                attempt(label + "." + name + "." + attribute, getattr, method, attribute)
            for value in few:
                for attribute in ("argc", "argumentCount", "name", "bogus"):
                    attempt(label + "." + name + " set " + attribute, setattr, method,
                            attribute, value)
                attempt(label + "." + name + " del", delattr, method, "argc")
            attempt(label + "." + name + " repr", repr, method)
            attempt(label + "." + name + " keywords", lambda: method(1, key=2))
            attempt(label + "." + name + " eq", operator.eq, method, method)


def helpers_and_class_objects(values):
    for helper in (KelPy.Class, KelPy.Protocol, KelPy.Config, KelPy.super, KelPy.ex):
        label = type(helper).__name__
        for value in values:
            attempt(label + " getattr", getattr, helper, value)
            attempt(label + " setattr", setattr, helper, value, value)
            attempt(label + " setattr option", setattr, KelPy.Config, "Py_Id2Py", value)
    KelPy.Config.Py_Id2Py = 3
    base = KelPy.Class.NSObject.subclass("KelPyBadInputBase")
    for target in (base, KelPy.lookup("#NSObject")):
        for name in ("constructors", "subclass", "category", "extend", "class_bind", "bind",
                     "forget"):
            method = getattr(target, name)
            for args in argument_lists(values):
                attempt(repr(target) + "." + name, method, *args)
        for value in values:
            attempt(repr(target) + " init", lambda v: target(init=v), value)
            attempt(repr(target) + " keywords", lambda v: target(v, other=v), value)
    for value in values:
        attempt("rename", base.rename, value)


def threads(values):
    def work():
        module_functions(values[:8])
    workers = [threading.Thread(target=work) for _ in range(4)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()


NOT_TYPES = ["", "struct", "int[", "(", "{", "^", "<", "int (*)(", "unsigned unsigned", "@\"",
             "[99999999999999999999c]", "[-1i]", "b-3", "{?=}", "A" * 1000, "^" * 5000 + "i",
             "{S=\"a\"i", "struct { int a; ", "\ud800", "a\0b"]


def c_types(values):
    """C pointers and C types: every slot and method with bad values, wild
    addresses, negative and huge counts, and texts that are no types."""
    import operator
    from KelPy import CPointer, Type
    owned = CPointer("^i", None, 3, 1)
    owned.malloc()
    pointers = [CPointer(), owned, CPointer("^i", 16), CPointer("^v", 16, 4),
                CPointer("^{Opaque}", 16), CPointer("<i@:>"), CPointer("^c", "text"),
                CPointer("^d", 2**64 - 8, 2), CPointer("^@", 24)]
    keys = values + [slice(None), slice(0, 2), slice(-5, 2**64), slice(0, 10, 2), slice("a")]
    for text in NOT_TYPES:
        for function in (KelPy.type_encode, KelPy.type_decode, Type, CPointer,
                         lambda t: Type(encoding=t), lambda t: CPointer("^" + t),
                         lambda t: KelPy.struct_index(t, "a"), lambda t: getattr(Type, t)):
            attempt("text " + text[:20], function, text)
    for p in pointers:
        label = repr(p)
        for name in ("malloc", "realloc", "fetch", "fetch__RAW__", "store"):
            for args in argument_lists(values):
                attempt(label + "." + name, getattr(p, name), *args)
        for name in p.__members__ + ["value", "deref__RAW__", "__members__", "bogus"]:
            attempt(label + " get " + name, getattr, p, name)
        for slot in (repr, str, len, bool, int, hex, oct, float, hash, iter, operator.neg,
                     operator.pos, abs, operator.invert):
            attempt(label + " " + slot.__name__, slot, p)
        for value in values + pointers:
            for op in (operator.add, operator.sub, operator.mul, operator.truediv,
                       operator.floordiv, operator.mod, divmod, pow, operator.lshift,
                       operator.rshift, operator.and_, operator.or_, operator.xor,
                       operator.eq, operator.lt, operator.ge):
                attempt(label + " " + op.__name__, op, p, value)
                attempt(label + " reflected " + op.__name__, op, value, p)
        for key in keys:
            attempt(label + " getitem", operator.getitem, p, key)
            attempt(label + " delitem", operator.delitem, p, key)
            for value in values[:12] + pointers:
                attempt(label + " setitem", operator.setitem, p, key, value)
        for name in ("type", "auto", "length", "bogus", "deref"):
            for value in values:
                attempt(label + " set " + name, setattr, p, name, value)
            attempt(label + " del " + name, delattr, p, name)
        for value in values:
            attempt(label + " set addr", setattr, p, "addr", value)
        if p is not owned:
            attempt(label + ".free", p.free)
    owned.free()
    types = [Type.int, Type(encoding="?"), Type(encoding="{Opaque}"), Type(encoding="v"),
             Type("struct { int a; }"), Type(encoding="^{Opaque}"), Type(encoding="[4i]")]
    for t in types:
        label = repr(t)
        for name in ("encoding", "string", "size", "align", "expanded", "pretty", "bogus"):
            attempt(label + " get " + name, getattr, t, name)
        for args in argument_lists(values):
            attempt(label + ".malloc", t.malloc, *args)
            attempt(label + " call", t, *args)
        for value in values + types:
            for op in (operator.eq, operator.lt, operator.ge):
                attempt(label + " " + op.__name__, op, t, value)
        for slot in (repr, str, hash, len, bool):
            attempt(label + " " + slot.__name__, slot, t)
    for args in argument_lists(values):
        for name in ("find", "load", "save"):
            attempt("Type." + name, getattr(Type, name), *args)
        attempt("Type call", Type, *args)
        attempt("Type encoding", lambda *a: Type(*a, encoding=a[0] if a else None), *args)
    for value in values + types:
        attempt("Type set", setattr, Type, "kelPyBadInput", value)
        attempt("Type get", getattr, Type, value)
    attempt("Type del", delattr, Type, "kelPyBadInput")
    attempt("Type set long name", setattr, Type, "A" * 100000, Type.int)


def foundation_wrappers():
    """Mutable and immutable arrays, strings and dictionaries, and numbers
    (NaN included), made afresh so that mutations do not pile up."""
    cls = KelPy.class_get
    array = cls("NSMutableArray").array.__RAW__()
    array.append(1)
    array.append("x")
    mapping = cls("NSMutableDictionary").dictionary.__RAW__()
    mapping["k"] = 1
    return [
        array, cls("NSArray").arrayWithArray_.__RAW__(array),
        cls("NSMutableString").stringWithString_.__RAW__("a\u00e9\U0001F600"),
        cls("NSString").stringWithString_.__RAW__("abc"),
        mapping, cls("NSDictionary").dictionaryWithDictionary_.__RAW__(mapping),
        cls("NSNumber").numberWithInt_.__RAW__(3),
        cls("NSNumber").numberWithDouble_.__RAW__(float("nan")),
        cls("NSNumber").numberWithDouble_.__RAW__(0.0),
    ]


def containers(values):
    import operator
    keys = values + [slice(None), slice(1, None, 2), slice(-2**70, 2**70), slice("a", None),
                     -2**63, 2**63, True]
    counts = [0, -1, 1, 2**31, 2**40, 2**62, 2**63 - 1, 2**64]
    binary = [operator.add, operator.sub, operator.mul, operator.truediv, operator.floordiv,
              operator.mod, divmod, operator.pow, operator.lshift, operator.rshift,
              operator.and_, operator.or_, operator.xor, operator.eq, operator.ne,
              operator.lt, operator.le, operator.gt, operator.ge, operator.contains]
    unary = [len, bool, hash, repr, str, iter, list, int, float, operator.index, operator.neg,
             operator.pos, abs, operator.invert]
    for count in range(len(foundation_wrappers())):
        wrapper = foundation_wrappers()[count]
        label = type(wrapper).__name__ + str(count)
        for slot in unary:
            attempt(label + " " + getattr(slot, "__name__", "slot"), slot, wrapper)
        for key in keys:
            attempt(label + " getitem", operator.getitem, wrapper, key)
            attempt(label + " delitem", operator.delitem, foundation_wrappers()[count], key)
            for value in values[::4]:
                attempt(label + " setitem", operator.setitem, foundation_wrappers()[count], key,
                        value)
        for times in counts:
            attempt(label + " repeat", operator.mul, wrapper, times)
            attempt(label + " reflected repeat", operator.mul, times, wrapper)
        for value in values + foundation_wrappers():
            for op in binary:
                if op in (operator.pow, operator.lshift) and isinstance(value, int) and \
                        abs(value) > 64:
                    continue  # as slow and as large as Python's own
                attempt(label + " " + op.__name__, op, wrapper, value)
                attempt(label + " reflected " + op.__name__, op, value, wrapper)
            attempt(label + " pow3", pow, wrapper, value, value)
            attempt(label + " iadd", operator.iadd, foundation_wrappers()[count], value)
        for name in ("append", "pycount", "index", "insert", "sort", "remove", "reverse",
                     "has_key", "keys", "values", "items"):
            # Elsewhere these are the generic wrapper's instance-variable
            # listings, which read a string's private char * as C does.
            if name in ("has_key", "keys", "values", "items") and \
                    type(wrapper).__name__ != "KelPyMapObject":
                continue
            for args in argument_lists(values):
                try:
                    method = getattr(foundation_wrappers()[count], name)
                except Exception:
                    break
                attempt(label + "." + name, method, *args)
        attempt(label + " sort with a misbehaving element", sort_misbehaving, wrapper)


class Misbehaving:
    def __lt__(self, other):
        raise RuntimeError("no order")

    def __eq__(self, other):
        raise RuntimeError("no equality")

    __hash__ = object.__hash__


def sort_misbehaving(wrapper):
    if type(wrapper).__name__ == "KelPySeqObject":
        array = KelPy.class_get("NSMutableArray").array.__RAW__()
        for item in (Misbehaving(), 2, Misbehaving(), float("nan"), 1):
            array.append(item)
        array.sort()


if __name__ == "__main__":
    batch = sys.argv[1]
    {"module": module_functions, "methods": wrapper_methods, "slots": wrapper_slots,
     "threads": threads, "sends": sends,
     "helpers": helpers_and_class_objects, "ctypes": c_types,
     "containers": containers}[batch](bad_values())
    print("done", flush=True)
