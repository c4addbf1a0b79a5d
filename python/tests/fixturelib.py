"""Where the Python tests' fixture libraries are: as CTest names them, or
else in the build tree that KelPy is found in, so that a file runs by hand
as well."""
import importlib.util
import os


def path(variable, name):
    """The library the environment variable names, else the build tree's
    python/tests/<name>; the variable is set to it for child processes."""
    found = os.environ.get(variable)
    if not found:
        spec = importlib.util.find_spec("KelPy")
        if spec is None or not spec.origin:
            raise RuntimeError("KelPy is not on PYTHONPATH: set %s" % variable)
        # <build>/Frameworks/KelPy.framework/Versions/A/KelPy.<abi>.so
        build = os.path.realpath(spec.origin)
        for _ in range(5):
            build = os.path.dirname(build)
        found = os.path.join(build, "python", "tests", name)
        if not os.path.exists(found):
            raise RuntimeError("no fixture library at %s: set %s" % (found, variable))
        os.environ[variable] = found
    return found
