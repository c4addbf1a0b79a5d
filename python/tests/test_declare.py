"""Declarations from Python: cdefine and its flags and keywords, cinclude
with and without the preprocessor, and cimp."""
import os
import shutil
import unittest

import KelPy
import kelpytest

# Files of these tests live in the build tree, where ctest runs them.
SCRATCH = os.path.join(os.getcwd(), "declare-files")


def defined(name):
    return name in KelPy.C.__members__


class CDefine(unittest.TestCase):
    def test_defines_and_lists(self):
        self.assertIsNone(KelPy.cdefine("int kp_d1(int a);"))
        self.assertEqual(KelPy.CFun.declare("kp_d1"), '<"?"i"a"i>')
        listing = KelPy.cdef("int kp_d2(double x);", out=1)
        self.assertIn("kp_d2", listing)
        self.assertTrue(defined("kp_d2"))

    def test_flags(self):
        # no_def with out: the listing only (flags 0x88), nothing defined.
        listing = KelPy.cdefine("int kp_d3(int);", out=1, no_def=1)
        self.assertIn("kp_d3", listing)
        self.assertFalse(defined("kp_d3"))
        self.assertIsNone(KelPy.cdefine("int kp_d4(int);", no_global=1))
        self.assertFalse(defined("kp_d4"))
        # False values change nothing; unknown keywords are ignored.
        KelPy.cdefine("int kp_d5(int);", no_global=0, out=0, whatever="x")
        self.assertTrue(defined("kp_d5"))

    def test_keyword_errors(self):
        rows = [({"out": "1"}, "out flag is not a boolean"),
                ({"no_def": None}, "no_def flag is not a boolean"),
                ({"no_class": 1.0}, "no_class flag is not a boolean"),
                ({"prefix": 3}, "prefix flag is not a string"),
                ({"prefix": "1abc"}, "illegal prefix"),
                ({"prefix": "a b"}, "illegal prefix"),
                ({"prefix": ""}, "illegal prefix")]
        for keywords, text in rows:
            with self.subTest(keywords=keywords), self.assertRaisesRegex(TypeError, text):
                KelPy.cdefine("int kp_never(int);", **keywords)
        self.assertFalse(defined("kp_never"))
        KelPy.cdefine("int kp_d6(int);", prefix="kp_lib_1")

    def test_parse_errors(self):
        with self.assertRaises(KelPy.KelPyError):
            KelPy.cdefine("int (;")
        with self.assertRaises(TypeError):
            KelPy.cdefine(3)


# As the C library's manual pages write them.
MANUAL_PAGES = """
size_t strlen(const char *s);
void *memcpy(void dest[restrict .n], const void src[restrict .n],
             size_t n);
size_t fwrite(const void ptr[restrict .size * .nmemb],
             size_t size, size_t nmemb,
             FILE *restrict stream);
ssize_t getline(char **restrict lineptr, size_t *restrict n,
                FILE *restrict stream);
int snprintf(char str[restrict .size], size_t size,
            const char *restrict format, ...);
FILE *fopen(const char *restrict pathname, const char *restrict mode);
int fclose(FILE *stream);
"""


class ManualPages(unittest.TestCase):
    def test_prototypes_read_as_written_and_run(self):
        self.assertIsNone(KelPy.cdefine(MANUAL_PAGES))
        declared = {name: KelPy.CFun.declare(name)
                    for name in ("strlen", "memcpy", "fwrite", "getline", "snprintf")}
        self.assertEqual(declared, {
            "strlen": '<"?"Q"s"*>',
            "memcpy": '<"?"^v"dest"^v"src"^v"n"Q>',
            "fwrite": '<"?"Q"ptr"^v"size"Q"nmemb"Q"stream"^{_IO_FILE}>',
            "getline": '<"?"q"lineptr"^*"n"^Q"stream"^{_IO_FILE}>',
            "snprintf": '<"?"i"str"^c"size"Q"format"*"...".>'})
        C = KelPy.C
        printed, copy = KelPy.Type.char(16), KelPy.Type.char(16)
        self.assertEqual(C.snprintf(printed, 16, "%s-%d", "ab", 7), 4)
        C.memcpy(copy, printed, 5)
        self.assertEqual((C.strlen("hello"), copy[0:5].val), (5, tuple(b"ab-7\0")))
        os.makedirs(SCRATCH, exist_ok=True)
        path = os.path.join(SCRATCH, "manual-pages.txt")
        stream = C.fopen(path, "w")
        self.assertEqual(C.fwrite(printed, 1, 4, stream), 4)
        C.fclose(stream)
        stream = C.fopen(path, "r")
        line, size = KelPy.Type("STR")(), KelPy.Type("size_t")()
        self.assertEqual((C.getline(line, size, stream), line.val), (4, "ab-7"))
        C.fclose(stream)
        os.remove(path)

    def test_c_library_type_names(self):
        names = ("size_t", "ssize_t", "ptrdiff_t", "off_t", "intptr_t", "uintptr_t", "int8_t",
                 "uint8_t", "int16_t", "uint16_t", "int32_t", "uint32_t", "int64_t", "uint64_t",
                 "intmax_t", "uintmax_t", "wchar_t", "FILE *")
        self.assertEqual([KelPy.Type(name).encoding for name in names],
                         ["Q", "q", "q", "q", "q", "Q", "c", "C", "s", "S", "i", "I", "q", "Q",
                          "q", "Q", "i", "^{_IO_FILE}"])


class CInclude(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(SCRATCH, ignore_errors=True)
        self.temporary = os.path.join(SCRATCH, "tmp")
        os.makedirs(self.temporary, mode=0o700)
        self.header = os.path.join(SCRATCH, "decls.h")
        with open(self.header, "w") as f:
            f.write("#ifdef KP_WANTED\nint kp_inc_wanted(int a);\n#endif\nint kp_inc_plain(int b);\n")
        self.saved = os.environ.get("TMPDIR")

    def tearDown(self):
        if self.saved is None:
            os.environ.pop("TMPDIR", None)
        else:
            os.environ["TMPDIR"] = self.saved
        shutil.rmtree(SCRATCH, ignore_errors=True)

    @unittest.skipUnless(shutil.which("cpp"), "needs the C preprocessor")
    def test_with_preprocessor(self):
        # The preprocessor makes no temporary file: TMPDIR stays empty, and
        # one that does not exist is no obstacle.
        for folder in (self.temporary, os.path.join(SCRATCH, "missing")):
            os.environ["TMPDIR"] = folder
            listing = KelPy.cinclude(self.header, cpp="-DKP_WANTED", out=1)
            self.assertIn("kp_inc_wanted", listing)
            with self.assertRaises(KelPy.KelPyError):
                KelPy.cinclude(os.path.join(SCRATCH, "absent.h"), "-DX")
            self.assertEqual(os.listdir(self.temporary), [])
        self.assertIsNone(KelPy.cinclude(self.header))
        self.assertTrue(defined("kp_inc_plain"))
        with self.assertRaisesRegex(TypeError, "cpp flag is not a string"):
            KelPy.cinclude(self.header, cpp=1)

    def test_missing_file(self):
        with self.assertRaises(KelPy.KelPyError):
            KelPy.cinclude(os.path.join(SCRATCH, "absent.h"))


class CImp(unittest.TestCase):
    def test_file_by_path(self):
        os.makedirs(SCRATCH, exist_ok=True)
        path = os.path.join(SCRATCH, "kp.cfun")
        with open(path, "w") as f:
            f.write("kp_imp_len <Q*> strlen\n")
        try:
            self.assertIsNone(KelPy.cimp(path))
            self.assertEqual(KelPy.C.kp_imp_len("four"), 4)
        finally:
            os.remove(path)

    def test_core_exception_arrives_as_kelpy_exception(self):
        with self.assertRaises(KelPy.KelPyException) as caught:
            KelPy.cimp("kp_no_such_declarations")
        self.assertIn("kp_no_such_declarations", str(caught.exception))


if __name__ == "__main__":
    kelpytest  # the fixture library is loaded
    unittest.main()
