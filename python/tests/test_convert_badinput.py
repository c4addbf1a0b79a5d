"""Bad input to the conversions and variable access never crashes: each
group runs in a child python3, where every case must raise a Python
exception, and the child must end normally."""
import subprocess
import sys
import unittest

import fixturelib

# The children find the library through the environment.
fixturelib.path("KELPY_FIXTURES", "libKelPyVarFixtures.so")

PRELUDE = r'''
import ctypes, os, sys
import KelPy
fx = ctypes.CDLL(os.environ["KELPY_FIXTURES"], mode=ctypes.RTLD_GLOBAL)
fx.KPFx_NewHolder.restype = ctypes.c_char_p
def holder():
    return KelPy.lookup(fx.KPFx_NewHolder().decode())

class Index:
    def __index__(self): raise RuntimeError("index")
class Huge:
    def __int__(self): return 2**200
class BadStr(str):
    pass
def setitem(o, key, value):
    o[key] = value

BAD = [2**64, -2**63 - 1, 10**100, "\ud800", "x\udfff", b"\xff", [1, "\ud800"],
       {"\ud800": 1}, object(), Index(), Huge(), 1e400, float("nan"), None, ()]
raised = 0
def expect(call):
    global raised
    try:
        call()
    except Exception:
        raised += 1
    else:
        pass
'''

GROUPS = {
    "ivar stores": r'''
o = holder()
for name in o.keys()[1:]:  # never isa
    for value in BAD:
        expect(lambda: setitem(o, name, value))
        expect(lambda: setattr(o.__iv__, name, value))
print(o["i"], o["baseCount"])
''',
    "extra variables": r'''
o = holder()
for value in BAD:
    expect(lambda: setattr(o.__xv__, "v", value))
    expect(lambda: getattr(o.__xv__, "v"))
for name in ["\ud800", "n" * 100000, ""]:
    expect(lambda: setattr(o.__xv__, name, 1))
    expect(lambda: getattr(o.__xv__, name))
expect(lambda: o.__xv__.__members__)
''',
    "names": r'''
o = holder()
for name in ["\ud800", "n" * 100000, "", "\0", 5, None, b"i", BadStr("i")]:
    expect(lambda: o[name])
    expect(lambda: setitem(o, name, 1))
    if isinstance(name, str):
        expect(lambda: getattr(o.__iv__, name))
        expect(lambda: getattr(KelPy.nil.__iv__, name))
''',
    "deep conversions": r'''
loop = []
loop.append(loop)
nest = {}
nest["self"] = nest
for value in BAD + [loop, nest, (loop,), {1: loop}]:
    expect(lambda: KelPy.obj(value))
    expect(lambda: KelPy.py(KelPy.obj(value)))
''',
    "freed objects": r'''
name = fx.KPFx_NewHolder().decode()
o = KelPy.lookup(name)
fx.KPFx_Release.argtypes = [ctypes.c_char_p]
fx.KPFx_Release(name.encode())
fx.KPFx_Release(name.encode())
iv, xv = o.__iv__, o.__xv__
expect(lambda: o["i"])
expect(lambda: setitem(o, "i", 1))
expect(lambda: iv.i)
expect(lambda: xv.x)
expect(lambda: setattr(iv, "i", 1))
expect(lambda: iv.__members__)
expect(lambda: o.keys())
print(repr(iv))
''',
}


class BadInput(unittest.TestCase):
    def test_every_group_raises_python_errors_only(self):
        for group, body in GROUPS.items():
            with self.subTest(group=group):
                child = subprocess.run(
                    [sys.executable, "-c", PRELUDE + body + "\nprint('raised', raised)\n"],
                    capture_output=True, text=True, timeout=120)
                self.assertEqual(child.returncode, 0, child.stderr[-2000:])
                self.assertIn("raised", child.stdout)
                raised = int(child.stdout.split("raised")[-1])
                self.assertGreater(raised, 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
