import sys
import unittest

import KelPy


class ModuleTests(unittest.TestCase):
    def test_imports(self):
        self.assertEqual(KelPy.__version__, "5.1r2")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
