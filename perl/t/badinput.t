# Bad input never crashes perl: every registered function, given bad
# arguments (undef, every kind of reference, forged and freed objects,
# wrong counts), croaks or answers, as do definitions with bad prototypes
# and bodies, keyed access and operators; all of it runs in a child perl.
use strict;
use warnings;
use Test::More;
use KelPerl;
use KelPerlTest;

my ($status, $signal, $out) = run_child(q{
    my $p = Fixture::new_probe();
    my $freed = object_at($p);
    Fixture::release($p);
    Fixture::release($p);
    my @values = (
        undef, 0, '', 'text', 2**70, -1, \1, [], {}, sub { 1 }, \*STDOUT, qr/x/, \\1,
        bless(\(my $f = 4096), 'KelPerl::Object'), bless(\(my $g = 'x'), 'KelPerl::Object'),
        bless([], 'KelPerl::Object'), bless({}, 'KelPerl::Magic'), bless(\(my $h = 0), 'KelPerl::Magic'),
        bless([], 'KelPerl::Config'), $freed, KelPerl::nil(),
        bless(\(my $c1 = 4096), 'C'), bless(\(my $t1 = 4096), 'Type'), Type::int(), Type::void(),
        Type::int()->malloc(2), C->new('int', 4096), C->new('int', 12345), C->new('kel_nothing'),
        C->new('int abs(int)', 'abs'), {prefix => 'a b', cpp => '; rm -rf /'}, 'NSObject', 2**63,
        '-DX;x', "\0",
    );
    my @functions = grep { defined &$_ } map { "$_" } (
        (map { "KelPerl::$_" } qw(nil object_is_bad lookup obj pl fast_msg_send class_msg_send
                                  msg_send msg_send_super msg_send_ex super ex)),
        (map { "KelPerl::Super::$_" } qw(AUTOLOAD DESTROY)),
        (map { "C::$_" } qw(DESTROY DESCR REPR stringify addrof typeof new call FETCH STORE sizeof count
                            free realloc offset define)),
        (map { "Type::$_" } qw(DESTROY DESCR REPR stringify new decode encoding type typeof name expand
                               pretty size sizeof align alignof malloc define)),
        (map { "KelPerl::$_" } qw(cdef cdefine cinclude cimp unparse dyload repr)),
        (map { "Info::$_" } qw(classes ids protocols types functions globals constants references
                               methods ivars argnames argtypes body language arch os os_version version
                               varnel copyright)),
        (map { "KelPerl::Object::$_" } qw(DESTROY FETCH STORE DELETE EXISTS FIRSTKEY NEXTKEY TIEHASH _hash _array
                                          AUTOLOAD)),
        (map { "KelPerl::Magic::$_" } qw(FETCH STORE DELETE EXISTS FIRSTKEY NEXTKEY TIEHASH TIESCALAR
                                         TIEARRAY DESTROY FETCHSIZE STORESIZE CLEAR)),
        (map { "KelPerl::Config::$_" } qw(FETCH STORE DELETE EXISTS FIRSTKEY NEXTKEY TIEHASH)),
        (map { "KelPerl::$_" } qw(category_begin method category_end extend category mbind forget
                                  protocol class class_rename ivar_get ivar_set iget iset xget xset)),
        (map { "KelPerl::$_" } qw(plsubclass Backed::counterpart Backed::name_of Backed::method)),
        (map { "KelPerl::Object::$_" } qw(TIEARRAY FETCHSIZE Id_2_String Id_2_Number Id_2_Boolean
                                          Id_Incr Id_Decr Id_Is_Same Id_Is_Not_Same Id_Is_Equal
                                          Id_Is_Not_Equal)),
    );
    my $calls = 0;
    no strict 'refs';
    for my $function (@functions) {
        for my $count (0 .. 3) {
            for my $value (@values) {
                my @args = ($value) x $count;
                eval { my @r = &$function(@args); 1 };
                eval { my $r = &$function(@args); 1 };
                $calls += 2;
            }
        }
    }
    # Method calls through the hooks, on every value and with odd names.
    for my $value (@values, 'NSObject', 'KelPerl::Object') {
        for my $name (undef, '', 'length', 'Length', 'a::b', 'NSObject::x', \1, sub { 1 }) {
            eval { my @r = $value->$name(1); 1 };
            $calls++;
        }
        eval { $value->length }; eval { $value->SUPER::length }; eval { $value->NSObject::length };
        $calls += 3;
        # Explicit sends with bad selectors, classes and definition indexes.
        for my $selector (undef, '', "a\0b", 'length', 'objectAtIndex:', ':', 'x' x 5000, \1) {
            eval { KelPerl::msg_send($value, $selector) };
            eval { KelPerl::msg_send($value, $selector, (1) x 70) };
            eval { KelPerl::msg_send_super($value, 'NSObject', $selector) };
            eval { KelPerl::msg_send_ex($value, NSObject->class, 2**40, $selector) };
            eval { KelPerl::msg_send_ex($value, $value, -1, $selector) };
            $calls += 5;
        }
    }
    # Definitions with bad prototypes and bodies that are not code, then their calls.
    my $n = 0;
    for my $prototype ('', '-', '+(', '-(int', '-(nosuchtype)x', '-(int)x:(int', "-(int)a\0b",
                       '-(int)' . ('x' x 5000), '*(int)x') {
        eval { KelPerl::extend('NSObject', { $prototype => sub { 1 } }) };
        $calls++;
    }
    for my $body (@values, 'no::such::sub') {
        my $selector = 'badBody' . $n++;
        eval { KelPerl::extend('NSObject', { "-(int)$selector" => $body }) };
        eval { NSObject->new->$selector };
        eval { KelPerl::mbind('NSObject', { "-$selector" => $body }) };
        $calls += 3;
    }
    # Keyed access and operators on odd receivers and foreign values.
    for my $value (@values, NSObject->new, KelPerl::class('NSObject'), NSArray->array) {
        eval { my $x = $value->{key} }; eval { $value->{0} = 1 }; eval { my @k = keys %$value };
        eval { my $x = "$value" . ($value + 1) . ($value ? 1 : 0) . ($value == 1) . ($value eq 'x') };
        $calls += 5;
    }
    # Pointer results and handles, forged or freed.
    my $pointer = eval { NSString->string->UTF8String };
    for my $handle (bless(\(my $c = 4096), 'C'), $pointer, 'C') {
        eval { C::DESCR($handle) }; eval { C::addrof($handle) };
        $calls += 2;
    }
    print "calls=$calls functions=", scalar @functions, "\n";
});
is($signal, 0, 'no signal') or diag $out;
is($status, 0, 'the child finished') or diag $out;
like($out, qr/calls=\d+ functions=136$/m, 'every function was called') or diag $out;

done_testing;
