"""Helpers of the Python tests: the fixture library through ctypes, and
child python3 processes."""
import ctypes
import os
import subprocess
import sys

import KelPy
import fixturelib

FIXTURES = fixturelib.path("KELPY_TEST_FIXTURES", "libKelPyTestFixtures.so")
_lib = ctypes.CDLL(FIXTURES)
for _name in ("New", "String"):
    getattr(_lib, "KelPyFixture_" + _name).restype = ctypes.c_void_p
    getattr(_lib, "KelPyFixture_" + _name).argtypes = [ctypes.c_char_p]
for _name in ("RetainCount", "Release", "Retain", "Keep"):
    getattr(_lib, "KelPyFixture_" + _name).argtypes = [ctypes.c_void_p]
_lib.KelPyFixture_RetainCount.restype = ctypes.c_ulong
_lib.KelPyFixture_Protocol.restype = ctypes.c_void_p
_lib.KelPyFixture_Pool.restype = ctypes.c_void_p
_lib.KelPyFixture_PerObjectClass.restype = ctypes.c_void_p


def new(class_name):
    """A new registered object of the class (the caller holds one retain),
    and its address."""
    address = _lib.KelPyFixture_New(class_name.encode())
    assert address, class_name
    return address


def string(text):
    return _lib.KelPyFixture_String(text.encode())


def protocol():
    return _lib.KelPyFixture_Protocol()


def pool():
    return _lib.KelPyFixture_Pool()


def per_object_class_instance():
    return _lib.KelPyFixture_PerObjectClass()


def wrap(address):
    return KelPy.lookup("0x%x" % address)


def retain_count(address):
    return _lib.KelPyFixture_RetainCount(address)


def release(address):
    _lib.KelPyFixture_Release(address)


def keep(address):
    """Keeps the object in an array that is released only when the process exits."""
    _lib.KelPyFixture_Keep(address)


def run_child(code, *defaults, timeout=60, measures_memory=False):
    """Runs code in a child python3 (command-line defaults after it); the
    completed process, output as text.  A child still running after
    `timeout` seconds is killed and subprocess.TimeoutExpired raised.
    `measures_memory`: the child measures its own memory growth, so under
    AddressSanitizer freed memory goes back at once instead of waiting in
    the sanitizer's quarantine."""
    env = dict(os.environ)
    if measures_memory and "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":quarantine_size_mb=0"
    env["PYTHONPATH"] = os.pathsep.join([env.get("PYTHONPATH", ""), os.path.dirname(__file__)])
    return subprocess.run([sys.executable, "-c", code, *defaults], env=env,
                          capture_output=True, text=True, timeout=timeout)


def dead_wrapper():
    """The wrapper of an object that has been freed behind its back."""
    address = new("NSObject")
    wrapper = wrap(address)
    release(address)
    release(address)
    return wrapper


_lib.KelPyFixture_Integer.restype = ctypes.c_void_p
_lib.KelPyFixture_Integer.argtypes = [ctypes.c_longlong]
_lib.KelPyFixture_Real.restype = ctypes.c_void_p
_lib.KelPyFixture_Real.argtypes = [ctypes.c_double]


def integer(value):
    return _lib.KelPyFixture_Integer(value)


def real(value):
    return _lib.KelPyFixture_Real(value)


def raise_on_next_release():
    """The next -release of a KelPyFixtureRaisingRelease raises."""
    _lib.KelPyFixture_RaiseOnNextRelease()


_lib.KelPyFixture_RaiseOnRetain.argtypes = [ctypes.c_int]


def raise_on_retain(on):
    """Whether a KelPyFixtureRaisingRetain's -retain raises."""
    _lib.KelPyFixture_RaiseOnRetain(1 if on else 0)


_lib.KelPyFixture_StringBytes.restype = ctypes.c_void_p
_lib.KelPyFixture_StringBytes.argtypes = [ctypes.c_char_p, ctypes.c_size_t]


def string_bytes(text):
    data = text.encode("utf-8")
    return _lib.KelPyFixture_StringBytes(data, len(data))
