# Operators on object references: string, number and truth forms, identity
# and equality, increment and decrement.
use strict;
use warnings;
use Test::More;
use KelPerl;
use KelPerlTest;

my $o = NSObject->new;
like("$o", qr/^<NSObject:0x([0-9a-f]+)>$/, 'an object prints as class and address');
is("$o", sprintf('<NSObject:0x%x>', address_of($o)), 'the address is the object\'s');
is('' . KelPerl::class('NSObject'), 'NSObject', 'a class prints its name');
is('' . NSObject->class->class, 'NSObject', 'class of a class is the class');
is('' . KelPerl::nil(), 'nil', 'nil prints as nil');
ok(!KelPerl::nil(), 'nil is false');

subtest 'truth values' => sub {
    for my $case (['', 0], ['no', 0], ['False', 0], ['FALSE', 0], ['0', 0], ['yes', 1], ['00', 1],
                  ['x', 1]) {
        my $s = NSString->stringWithUTF8String_($case->[0]);
        is(!!$s ? 1 : 0, $case->[1], "NSString \"$case->[0]\"");
    }
    ok(!KelPerl::obj(0) && KelPerl::obj(2), 'NSNumber by its boolValue');
    ok($o, 'any other object is true');
};

subtest 'Foundation values act as Perl values' => sub {
    my $s = NSString->stringWithUTF8String_("caf\x{e9}");
    is("$s", "caf\x{e9}", 'a string is its UTF-8 text');
    my $n = KelPerl::obj(2.5);
    is($n + 1, 3.5, 'a double number');
    is(KelPerl::obj(-7) * 2, -14, 'an integer number');
    ok(KelPerl::obj(2.5) != KelPerl::obj(2.7), '2.5 and 2.7 are not the same');
    ok(KelPerl::obj(3) == KelPerl::obj(3.0), '3 and 3.0 are the same');
    my ($a, $b) = map { NSString->stringWithUTF8String_('12') } 1, 2;
    ok($a eq $b, 'equal strings are equal');
    ok($a == $b, 'and the same by their numeric forms');
    my $c = NSString->stringWithUTF8String_('13');
    ok($a != $c && $a ne $c, 'different strings');
    ok($a eq '12' && '12' eq $a, 'a Perl string compares with the text');
};

subtest 'identity and equality of objects' => sub {
    my $same = KelPerl::lookup(sprintf '0x%x', address_of($o));
    ok($o == $same, 'two references to one object are the same');
    my $other = NSObject->new;
    ok($o != $other, 'two objects are not');
    ok($o eq $same && $o ne $other, 'isEqual:');
    ok(!($o == 0) && $o == address_of($o), 'an object against a plain number: its address');
    ok(KelPerl::nil() == 0, 'nil against a plain number: 0');
};

subtest 'increment and decrement leave the operand' => sub {
    my $n = KelPerl::obj(5);
    my $copy = $n;
    $copy++;
    ok(defined $copy, 'the operand is still defined');
    # Each form on a variable that shares its reference with another.
    my $number = NSNumber->numberWithInt_(42);
    my $object = NSObject->new;
    for my $case (['$x++', sub { $_[0]++ }], ['$x--', sub { $_[0]-- }],
                  ['++$x', sub { ++$_[0] }], ['--$x', sub { --$_[0] }]) {
        my ($form, $step) = @$case;
        for my $shared ($number, $object) {
            my $x = $shared;
            $step->($x);
            is("$x", "$shared", "$form leaves the value");
            ok($x == $shared && !KelPerl::object_is_bad($x), "$form leaves the object");
        }
    }
    is("$number", 42, 'and the other variable');
    is(KelPerl::Object::Id_Incr($n, undef, ''), 5, 'the numeric form');
    is(KelPerl::Object::Id_Decr(KelPerl::nil(), undef, ''), 0, 'nil gives 0');
};

subtest 'bad operands' => sub {
    my @warnings;
    local $SIG{__WARN__} = sub { push @warnings, @_ };
    is(KelPerl::Object::Id_2_String('plain'), 'plain', 'a plain scalar comes back unchanged');
    like("@warnings", qr/Id_2_String: not an object/, 'with a warning');
    ok(!eval { KelPerl::Object::Id_2_String(); 1 }, 'no operand');
    like($@, qr/^KelPerl::Object::Id_2_String: no object/, '... croaks');
    ok(!eval { KelPerl::Object::Id_Is_Same($o); 1 }, 'one operand');
    like($@, qr/^KelPerl::Object::Id_Is_Same: needs two args/, '... croaks');
    my $p = Fixture::new_probe();
    my $ref = object_at($p);
    Fixture::release($p);
    Fixture::release($p);
    like("$ref", qr/^<BAD OBJECT: Dealloc'ed object>$/, 'a freed object');
    ok(!$ref, 'is false');
    ok(!($ref == $o) && !($ref eq $o), 'and never the same or equal');
};

done_testing;
