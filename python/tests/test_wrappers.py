"""Object wrappers: type by class, printed forms, str, comparison, hashes,
retain counts, attributes and the argument checks of the send entries."""
import copy
import sys
import unittest

import KelPy
import kelpytest


class Types(unittest.TestCase):
    def test_type_by_class(self):
        rows = [
            ("NSObject", "KelPyObject"),
            ("NSMutableDictionary", "KelPyMapObject"),
            ("NSMutableArray", "KelPySeqObject"),
            ("NSMutableData", "KelPyObject"),
        ]
        for class_name, type_name in rows:
            with self.subTest(class_name=class_name):
                address = kelpytest.new(class_name)
                self.assertEqual(type(kelpytest.wrap(address)).__name__, type_name)
                kelpytest.release(address)
        # A class never counts as one of its instances.
        for name in ("NSObject", "NSArray", "NSDictionary", "#NSString"):
            self.assertEqual(type(KelPy.lookup(name)).__name__, "KelPyClassObject")
        self.assertEqual(type(KelPy.nil).__name__, "KelPyObject")

    def test_wrapper_types_cannot_be_subclassed(self):
        for value in (KelPy.nil, KelPy.class_get("NSObject")):
            with self.assertRaises(TypeError):
                type("Sub", (type(value),), {})

    def test_overload_off_gives_generic_wrappers_and_warns_once(self):
        child = kelpytest.run_child(
            "import KelPy, kelpytest\n"
            "d = kelpytest.wrap(kelpytest.new('NSMutableDictionary'))\n"
            "a = kelpytest.wrap(kelpytest.new('NSMutableArray'))\n"
            "print(type(d).__name__, type(a).__name__,\n"
            "      type(KelPy.class_get('NSObject')).__name__)\n",
            "-ZNPy_Overload", "NO")
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertEqual(child.stdout.split(), ["KelPyObject"] * 3)
        self.assertEqual(child.stderr.count("You should really turn overload ON!"), 1,
                         child.stderr)


class PrintedForms(unittest.TestCase):
    def test_repr_table(self):
        address = kelpytest.new("NSObject")
        hidden = kelpytest.per_object_class_instance()
        cls = KelPy.class_get("NSObject")
        rows = [
            (KelPy.nil, "KelPy.nil", "nil"),
            (cls, "KelPy.Class.NSObject", "Class.NSObject"),
            (KelPy.lookup("#NSObject"), "<MetaClass: NSObject>", "<MetaClass: NSObject>"),
            (kelpytest.wrap(address), "<NSObject: 0x%x>" % address, None),
            (kelpytest.wrap(hidden), "<NSObject: 0x%x>" % hidden, None),
            (kelpytest.dead_wrapper(), "<Bad KelPy object: Dealloc'ed object>", None),
        ]
        for value, qualified, bare in rows:
            with self.subTest(expected=qualified):
                self.assertEqual(eval("repr(v)", {"v": value}), qualified)
                # The prefix goes once the name is bound where repr runs.
                names = {"v": value, "nil": KelPy.nil, "Class": None}
                self.assertEqual(eval("repr(v)", names), bare or qualified)
        kelpytest.release(address)

    def test_expert_shows_per_object_classes(self):
        child = kelpytest.run_child(
            "import kelpytest\n"
            "print(repr(kelpytest.wrap(kelpytest.per_object_class_instance())))\n",
            "-ZNExpert", "YES")
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertTrue(child.stdout.startswith("<@KelPyFixtureHidden@1: 0x"), child.stdout)

    def test_str(self):
        self.assertEqual(str(KelPy.class_get("NSArray")), "NSArray")
        self.assertEqual(str(KelPy.lookup("#NSArray")), "NSArray")
        self.assertEqual(str(KelPy.nil), "nil")
        address = kelpytest.new("NSObject")
        self.assertEqual(str(kelpytest.wrap(address)), "<NSObject: 0x%x>" % address)
        quiet = kelpytest.new("KelPyFixtureNilDescription")
        self.assertEqual(str(kelpytest.wrap(quiet)), "nil")
        with self.assertRaisesRegex(KelPy.KelPyError, "Dealloc'ed object"):
            str(kelpytest.dead_wrapper())

    def test_raising_description_becomes_a_python_error(self):
        raising = kelpytest.wrap(kelpytest.new("KelPyFixtureRaising"))
        with self.assertRaises(KelPy.KelPyException) as caught:
            str(raising)
        exception, name, reason = caught.exception.args
        self.assertEqual(type(exception).__name__, "KelPyObject")
        self.assertEqual((name, reason), ("KelPyFixtureException", "description refused"))
        # repr does not ask the object.
        self.assertTrue(repr(raising).startswith("<KelPyFixtureRaising: 0x"))


class Comparison(unittest.TestCase):
    def test_generic_objects(self):
        a_address, b_address = kelpytest.new("NSObject"), kelpytest.new("NSObject")
        a, b = kelpytest.wrap(a_address), kelpytest.wrap(b_address)
        dead = kelpytest.dead_wrapper()
        self.assertTrue(a == a)
        self.assertFalse(a != a)
        self.assertTrue(a != b)
        self.assertNotEqual(a < b, b < a)  # by address
        self.assertEqual(a < b, a_address < b_address)
        self.assertFalse(a == dead)
        self.assertTrue(dead == dead)
        # Against other values: NotImplemented, so Python's own rules.
        self.assertFalse(a == 3)
        self.assertTrue(a != "a")
        with self.assertRaises(TypeError):
            a < 3
        self.assertEqual(hash(a), hash(kelpytest.wrap(a_address)))
        self.assertEqual(len({a, kelpytest.wrap(a_address), b}), 2)
        self.assertEqual(hash(KelPy.nil), 0)
        with self.assertRaisesRegex(KelPy.KelPyError, "Dealloc'ed object"):
            hash(dead)


class RetainCounts(unittest.TestCase):
    def test_instances_retained_once(self):
        address = kelpytest.new("NSObject")
        self.assertEqual(kelpytest.retain_count(address), 1)
        first = kelpytest.wrap(address)
        self.assertEqual(kelpytest.retain_count(address), 2)
        second = kelpytest.wrap(address)
        self.assertIs(first, second)
        self.assertEqual(kelpytest.retain_count(address), 2)
        del first, second
        self.assertEqual(kelpytest.retain_count(address), 1)
        kelpytest.release(address)

    def test_pools_protocols_and_classes_never_retained(self):
        pool = kelpytest.pool()
        protocol = kelpytest.protocol()
        for address in (pool, protocol):
            with self.subTest(address=address):
                before = kelpytest.retain_count(address)
                wrapper = kelpytest.wrap(address)
                self.assertEqual(kelpytest.retain_count(address), before)
                self.assertIs(KelPy.is_rr(wrapper), False)
                del wrapper
                self.assertEqual(kelpytest.retain_count(address), before)
        kelpytest.release(pool)


class Deallocation(unittest.TestCase):
    def test_raising_release_is_reported_and_contained(self):
        child = kelpytest.run_child(
            "import kelpytest\n"
            "w = kelpytest.wrap(kelpytest.new('KelPyFixtureRaisingRelease'))\n"
            "kelpytest.raise_on_next_release()\n"
            "try:\n"
            "    raise KeyError('pending')\n"
            "except KeyError as pending:\n"
            "    del w\n"
            "    print('still', repr(pending), flush=True)\n")
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertIn("Exception in KelPyObject::dealloc during -release", child.stderr)
        lines = child.stdout.splitlines()
        self.assertEqual(lines[0], "<class 'KelPy.KelPyException'>: (<NSException: 0x"
                         + lines[0].split("0x", 1)[1].split(">", 1)[0]
                         + ">, 'KelPyFixtureException', 'release refused')")
        self.assertEqual(lines[1:], ["TB: None", "still KeyError('pending')"])


class Attributes(unittest.TestCase):
    def setUp(self):
        self.address = kelpytest.new("NSObject")
        self.wrapper = kelpytest.wrap(self.address)

    def tearDown(self):
        del self.wrapper
        kelpytest.release(self.address)

    def test_members_and_dir_agree(self):
        members = self.wrapper.__members__
        self.assertEqual(members[:3], ["msg_send", "msg_send_super", "msg_send_ex"])
        self.assertEqual(members[-2:], ["__iv__", "__xv__"])
        self.assertEqual(dir(self.wrapper), sorted(members))
        self.assertEqual(dir(KelPy.class_get("NSObject")), sorted(members))

    def test_python_protocol_names_are_not_messages(self):
        # Python asks for these with getattr; an answer that is a message
        # object would be called (or trusted) as the protocol's own.
        names = ("__wrapped__", "__origin__", "__deepcopy__", "__mro_entries__",
                 "__class_getitem__", "__setstate__", "__fspath__", "__length_hint__")
        array = KelPy.class_get("NSMutableArray").array()
        for value in (self.wrapper, array, KelPy.nil):
            for name in names:
                with self.subTest(value=value, name=name):
                    with self.assertRaisesRegex(AttributeError, name):
                        getattr(value, name)
        with self.assertRaisesRegex(TypeError, "pickle"):
            copy.deepcopy(array)
        # The bridge's own names and names with fewer underscores stay.
        self.assertIs(self.wrapper.__iv__.__self__, self.wrapper)
        self.assertIn("msg_send", self.wrapper.__members__)
        self.assertEqual(self.wrapper._privateName.name, "_privateName")
        self.assertEqual(getattr(self.wrapper, "__private_").name, "__private:")

    def test_no_attribute_assignment(self):
        with self.assertRaises(AttributeError):
            self.wrapper.anything = 1
        self.assertIs(type(self.wrapper), type(KelPy.nil))
        self.assertIsInstance(self.wrapper, type(KelPy.nil))
        self.assertNotIsInstance(self.wrapper, int)

    def test_send_entries_check_their_arguments(self):
        w = self.wrapper
        cls = KelPy.class_get("NSObject")
        rows = [
            (w.msg_send, (), TypeError, "msg_send\\(\\) needs at least one arg"),
            (w.msg_send__RAW__, (), TypeError, "msg_send\\(\\) needs at least one arg"),
            (w.msg_send_super, ("x",), TypeError, "msg_send_super\\(\\) needs at least two"),
            (w.msg_send_ex, (cls, 1), TypeError, "msg_send_ex\\(\\) needs at least three"),
            (w.msg_send_super, (3, "x"), TypeError, "object is not an KelPy class"),
            (w.msg_send_super, (None, "x"), TypeError, "object is not an KelPy class"),
            (w.msg_send_super, (w, "x"), TypeError, "object is not an KelPy class"),
            (w.msg_send_ex, (cls, True, "x"), TypeError, "exidx must be an int number"),
            (w.msg_send_ex, (cls, 2.0, "x"), TypeError, "exidx must be an int number"),
            (kelpytest.dead_wrapper().msg_send, ("x",), KelPy.KelPyError,
             "invalid target: Dealloc'ed object"),
        ]
        for method, args, error, message in rows:
            with self.subTest(method=method.__name__, args=args):
                with self.assertRaisesRegex(error, message):
                    method(*args)
        self.assertTrue(w.msg_send.__doc__.startswith("Name:     msg_send\nSynopsis: "))
        self.assertEqual(w.msg_send_ex__RAW__.__doc__, w.msg_send_super.__doc__)

    def test_instance_variable_mapping(self):
        self.assertEqual(len(self.wrapper), 1)  # isa
        self.assertEqual(self.wrapper.keys(), ["isa"])
        self.assertIs(self.wrapper.has_key("isa"), True)
        self.assertIs(self.wrapper.has_key("nothing"), False)
        with self.assertRaisesRegex(TypeError, "not a string"):
            self.wrapper.has_key(3)
        with self.assertRaisesRegex(ValueError, "cannot delete instance variables"):
            del self.wrapper["isa"]
        self.assertEqual(len(KelPy.nil), 0)
        self.assertIsNone(KelPy.nil.keys())
        self.assertIs(KelPy.nil.has_key("isa"), False)
        with self.assertRaisesRegex(KelPy.KelPyError, "nil object"):
            KelPy.nil["isa"]
        with self.assertRaisesRegex(KelPy.KelPyError, "Dealloc'ed object"):
            len(kelpytest.dead_wrapper())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
