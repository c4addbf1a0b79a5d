"""cinclude through the preprocessor while TMPDIR is a folder that another
user owns and may write into (mode 0777, not sticky): that user swaps every
name that appears there for a symbolic link to a file of ours, and none of
our files changes.  The other user needs root: skipped (77) otherwise."""
import os
import pwd
import shutil
import signal
import sys
import unittest

if os.geteuid() != 0:
    print("skipped: a second user needs root")
    sys.exit(77)

# Files of these tests live in the build tree, where ctest runs them.
SCRATCH = os.path.join(os.getcwd(), "declare-tmpdir")
ROUNDS = 200


def unused_uid():
    uid = 61000
    while True:
        try:
            pwd.getpwuid(uid)
        except KeyError:
            return uid
        uid += 1


def swap_names(folder, target, uid, report):
    """The other user: every name in the folder that is no link becomes a
    link to target, until SIGTERM; writes the count to report."""
    os.chdir(folder)  # reached before the other user may not pass the way there
    os.setgroups([])
    os.setgid(uid)
    os.setuid(uid)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    swapped = 0
    while not stop:
        for name in os.listdir("."):
            try:
                if not os.path.islink(name):
                    os.unlink(name)
                    os.symlink(target, name)
                    swapped += 1
            except OSError:
                pass
    os.write(report, str(swapped).encode())
    os._exit(0)


class HostileTemporaryFolder(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(SCRATCH, ignore_errors=True)
        os.makedirs(SCRATCH)
        self.hostile = os.path.join(SCRATCH, "tmp")
        os.mkdir(self.hostile)
        uid = unused_uid()
        os.chown(self.hostile, uid, uid)
        os.chmod(self.hostile, 0o777)
        self.precious = os.path.join(SCRATCH, "precious")
        with open(self.precious, "w") as f:
            f.write("kept\n")
        os.chmod(self.precious, 0o600)
        self.header = os.path.join(SCRATCH, "decls.h")
        with open(self.header, "w") as f:
            f.write("#ifdef KP_WANTED\nint kp_tmp_wanted(int a);\n#endif\n#warning careful\n")
        reader, writer = os.pipe()
        self.swapper = os.fork()
        if self.swapper == 0:
            os.close(reader)
            swap_names(self.hostile, self.precious, uid, writer)
        os.close(writer)
        self.report = reader
        self.saved = os.environ.get("TMPDIR")

    def tearDown(self):
        if self.saved is None:
            os.environ.pop("TMPDIR", None)
        else:
            os.environ["TMPDIR"] = self.saved
        if self.swapper:
            os.kill(self.swapper, signal.SIGKILL)
            os.waitpid(self.swapper, 0)
        shutil.rmtree(SCRATCH, ignore_errors=True)

    def test_cinclude_writes_nothing_through_the_links(self):
        import KelPy
        os.environ["TMPDIR"] = self.hostile
        listings = [KelPy.cinclude(self.header, cpp="-DKP_WANTED", out=1, no_def=1)
                    for _ in range(ROUNDS)]
        os.kill(self.swapper, signal.SIGTERM)
        os.waitpid(self.swapper, 0)
        self.swapper = 0
        swapped = int(os.read(self.report, 100) or b"0")
        with open(self.precious) as f:
            self.assertEqual(f.read(), "kept\n")
        self.assertEqual(swapped, 0, "names made in the hostile folder")
        self.assertEqual(sum("kp_tmp_wanted" in listing for listing in listings), ROUNDS)


if __name__ == "__main__":
    unittest.main()
