# C type handles (Type) and C data handles (C): types by name and encoding,
# memory from malloc, data by symbol and address, calls, paths, instance
# variables, method implementations, links of Perl variables to C data.
use strict;
use warnings;
use Test::More;
use KelPerl;
use KelPerlTest;

sub error_of { my ($code) = @_; eval { $code->(); 1 } ? '' : $@ }

subtest 'types by name, by encoding and through AUTOLOAD' => sub {
    my ($named, $decoded, $auto) = (Type->new('int'), Type::decode('i'), Type::int());
    is($_->encoding, 'i', 'encoding') for $named, $decoded, $auto;
    is($decoded->type, $named->type, 'the same C name');
    is(Type::DESCR($named), 'int', 'described by its name');
    like(error_of(sub { Type::int(1) }), qr/^Usage\[AUTOLOAD\]: Type::name/, 'AUTOLOAD with an argument');
    like(error_of(sub { Type::decode('ii') }), qr/^illegal type encoding/, 'two types');
    like(error_of(sub { Type->new('int (') }), qr/^illegal type: /, 'a bad C name');
    like(error_of(sub { Type->new() }), qr/^Usage: Type->new\(typestring\)/, 'usage');
    my $s = Type->new('struct { char c; double d; }');
    is_deeply([$s->size, $s->align, Type::short()->size], [16, 8, 2], 'size and alignment');
    like($s->expand, qr/struct \{\n\s+char c;\n\s+double d;\n\}/, 'expand lays members out');
    like(Type->new('NSRect')->pretty, qr/NSRect/, 'pretty keeps type names');
    like(Type->new('NSRect')->expand, qr/double/, 'expand writes the members out');
    Type->new('unsigned long')->define('kel_ulong');
    like(Type->new('kel_ulong')->encoding, qr/^[LQ]$/, 'a defined name parses');
    my $point = Type->new('struct kel_pt { int a; double b; }');
    $point->define('kel_pt_t');
    is(Type::decode($point->encoding)->type, 'kel_pt_t', 'and is the name shown for its encoding');
    like(error_of(sub { Type::int()->define('two words') }), qr/^bad type name "two words"/, 'bad name');
    is(Type::DESCR(\1), '???', 'DESCR of a non-handle');
    is("$named", 'int', 'a type prints as its description');
    ok($named == $named && $named != $decoded, '== compares the handles');
    like('' . Type::int()->malloc(2), qr/^\^i\@0x[0-9a-f]+\[2\]$/, 'so does a C data handle');
    like(error_of(sub { Type::size(bless \(my $n = 1), 'Type') }), qr/^not a type object/, 'forged');
};

subtest 'malloc' => sub {
    like(error_of(sub { Type::void()->malloc }), qr/^cannot malloc; type size "v" is not known/,
         'void without a count');
    my $bytes = Type::void()->malloc(16);
    is($bytes->count, 16, 'void with a count: a byte buffer');
    $bytes->free;
    for my $count (-1, 2**62, 2**40 * 2**30) {
        like(error_of(sub { Type::int()->malloc($count) }), qr/^illegal malloc count/, "count $count");
    }
    my $one = Type::double()->malloc(0);
    is($one->count, 0, 'a count of 0 records none');
    is($one->FETCH, 0, 'and holds one zeroed element');
    $one->free;
    like(error_of(sub { Type::int()->malloc(1, 2) }), qr/^Usage: type->malloc\(\[cnt\]\)/, 'usage');
};

subtest 'arrays, offsets, realloc and free' => sub {
    my $array = Type::int()->malloc(4);
    $array->STORE($_ * 10, $_) for 0 .. 3;
    is_deeply([map { $array->FETCH($_) } 0 .. 3], [0, 10, 20, 30], 'elements 0 to 3');
    like(error_of(sub { $array->FETCH(4) }), qr/^FETCH index 4 out of range \[0:3\]/, 'index 4');
    like(error_of(sub { $array->STORE(1, -1) }), qr/^STORE index -1 out of range \[0:3\]/, 'index -1');
    like(error_of(sub { $array->FETCH }), qr/^Usage: datum->FETCH\(index\)/, 'an index is needed');
    is($array->typeof->type, 'int', 'typeof gives the element type');
    is($array->sizeof, 4, 'sizeof');
    like(C::DESCR($array), qr/^\^i\@0x[0-9a-f]+\[4\]$/, 'description');
    like(C::REPR($array), qr/^CDatum=\^i\@/, 'representation');
    my $ints = C->new('int', $array->addrof);
    $ints->offset(2);
    is($ints->addrof - $array->addrof, 4 * 2, 'offset by two ints');
    is($ints->FETCH, 20, 'reads there');
    my $bytes = C->new('void', $array->addrof);
    $bytes->offset(1);
    is($bytes->addrof - $array->addrof, 1, 'offset on void moves one byte');
    like(error_of(sub { $ints->free }), qr/^cannot free: 0x[0-9a-f]+ was not allocated by malloc or realloc/,
         'inside a block');
    $array->realloc(6);
    is($array->count, 6, 'realloc counts');
    is($array->FETCH(3), 30, 'keeps the elements');
    $array->free;
    is($array->addrof, 0, 'free clears the address');
    like(error_of(sub { $array->FETCH(0) }), qr/^cannot dereference NULL pointer/, 'no fetch after free');
    my $stack = C->new('int', 0 + $ints->addrof);
    $stack->offset(-2);
    like(error_of(sub { $stack->free }), qr/^cannot free: /, 'a freed block is not freed again');
};

subtest 'symbols, globals and functions' => sub {
    my $late = C->new('int', 'kel_no_such_symbol');
    ok($late, 'made without resolving');
    like(error_of(sub { $late->FETCH }), qr/kel_no_such_symbol/, 'the symbol croaks when used');
    my $counter = C->new('int', 'KelPerlFixture_Counter');
    is($counter->FETCH, 42, 'a global by symbol');
    my $abs = C->new('int abs(int)', 'abs');
    is($abs->call(-5), 5, 'call of libc abs');
    like(C::DESCR($abs), qr/^<.*>\@abs$/, 'a function datum shows its symbol');
    like(error_of(sub { $abs->free }), qr/^cannot free function/, 'free of a function');
    like(error_of(sub { $abs->FETCH }), qr/^cannot fetch function datum, use call/, 'fetch of a function');
    $counter->define('kel_counter');
    is(C::kel_counter(), 42, 'C:: and a registered global reads it');
    like(error_of(sub { C::kel_counter(1) }), qr/^too many arguments/, 'with an argument');
    my $named = C->new('kel_counter');
    like(error_of(sub { $named->free }), qr/^cannot free global "kel_counter"/, 'free of a named handle');
    like(error_of(sub { $named->offset(1) }), qr/^cannot offset global "kel_counter"/, 'offset of it');
    C->new('int', 'KelPerlFixture_Record')->define('kel_counter');
    is($named->FETCH, 7, 'a named handle follows a redefinition');
    like(error_of(sub { C::call('kel_nothing_here', 1) }), qr/^no C datum "kel_nothing_here"/, 'unknown name');
    my $class = C::NSObject();
    ok($class->isEqual_(NSObject->class), 'the class itself');
    like(error_of(sub { C::NSObject(1) }), qr/^Usage: &C::class/, 'a class takes no argument');
};

subtest 'paths into a structure and a structure argument' => sub {
    KelPerl::cdef('struct KelPerlFixturePair { short small; long big; };'
                  . ' struct KelPerlFixtureRecord { int count; double weight; char tag[8];'
                  . ' struct KelPerlFixturePair pair; int *cursor; };'
                  . ' long KelPerlFixture_RecordSum(struct KelPerlFixtureRecord r);');
    my $record = C->new('struct KelPerlFixtureRecord', 'KelPerlFixture_Record');
    is($record->FETCH('count'), 7, 'a member');
    is($record->FETCH('weight'), 2.5, 'a double member');
    is($record->FETCH('pair', 'big'), 2**40, 'a nested member');
    is($record->FETCH('cursor', '*'), 42, 'through a pointer');
    $record->STORE(8, 'count');
    is($record->FETCH('count'), 8, 'a member store');
    is(C::KelPerlFixture_RecordSum($record->FETCH), 8 + 2 + 3 + 2**40, 'a structure argument');
    like(error_of(sub { $record->FETCH('nosuchmember') }), qr/./, 'a bad member croaks');
};

subtest 'instance variables and method implementations' => sub {
    my $object = KelPerlFixtureIvars->new;
    my $ivars = C->new($object);
    like(C::DESCR($ivars), qr/"_count"i/, 'the layout names the variables');
    is($ivars->FETCH('_count'), 11, 'an instance variable');
    $ivars->STORE(12, '_count');
    is($object->count, 12, 'a store the object sees');
    like(C::DESCR(C->new(KelPerl::nil())), qr/^\^\{\?="isa"#\}\@0x0$/, 'nil: isa alone at 0');
    my $method = C->new($object, 'count');
    is($method->call($object, undef), 12, 'a method implementation as a C function');
    like(error_of(sub { C->new($object, 'kelNoSuchMethod') }), qr/./, 'a missing method croaks');
};

subtest 'linked Perl variables' => sub {
    my $global = C->new('int', 'KelPerlFixture_Counter');
    my $interp = $KelPerl::interp;
    $interp->linkDatumEncoding_atAddress_asVariableName_('i', $global, 'main::linked');
    no warnings 'once';
    is($main::linked, $global->FETCH, 'reads the C global');
    $main::linked = 99;
    is($global->FETCH, 99, 'writes it');
    $global->define('kel_linked');
    $interp->linkDatumName_asVariableName_('kel_linked', 'main::by_name');
    is($main::by_name, 99, 'a link by datum name');
    $interp->unlinkVariableName_('main::linked');
    $main::linked = 1;
    is($global->FETCH, 99, 'unlinked: the variable is Perl\'s own again');
    like(error_of(sub { $interp->linkDatumEncoding_atAddress_asVariableName_('ii', $global, 'main::x') }),
         qr/^NSGenericException: invalid encoding "ii"/, 'a bad encoding');
    $interp->linkDatumName_asVariableName_('kel_linked', '$main::dollar');
    is($main::dollar, 99, 'one leading $ is skipped');
    $interp->unlinkVariableName_('$main::dollar');
    $main::dollar = 1;
    is($global->FETCH, 99, 'unlinked by that name too');
    for my $case ([undef, 'NULL name'], ['$$main::x', 'bad variable name "$$main::x"'],
                  ['main::x y', 'bad variable name "main::x y"']) {
        my ($name, $message) = @$case;
        for my $link (sub { $interp->linkDatumName_asVariableName_('kel_linked', $name) },
                      sub { $interp->linkDatumEncoding_atAddress_asVariableName_('i', $global, $name) },
                      sub { $interp->unlinkVariableName_($name) }) {
            like(error_of($link), qr/^NSGenericException: \Q$message\E/, $message);
        }
    }
    like(error_of(sub { $interp->linkDatumEncoding_atAddress_asVariableName_(undef, $global, 'main::x') }),
         qr/^NSGenericException: NULL encoding/, 'no encoding');
    like(error_of(sub { $interp->linkDatumName_asVariableName_(undef, undef) }),
         qr/^NSGenericException: nil datum name/, 'the datum name is checked first');
    is(ref tied($AppKit::NSApp), 'C', '$AppKit::NSApp is linked');
    $global->STORE(42);
};

subtest 'forged handles and foreign addresses' => sub {
    my $forged = bless \(my $n = 1234), 'C';
    for my $name (qw(FETCH addrof sizeof typeof count free offset define)) {
        no strict 'refs';
        like(error_of(sub { &{"C::$name"}($forged, 1) }), qr/^(not a C datum object|Usage)/, "forged $name");
    }
    my $copy = bless \(my $m = ${ Type::int()->malloc(1) }), 'C';
    like(error_of(sub { $copy->FETCH }), qr/^not a C datum object/, 'the integer of a live handle');
    like(error_of(sub { C->new('int', 4096)->FETCH }), qr/^illegal address 0x1000/, 'unmapped');
    like(error_of(sub { C->new('int', 12345)->FETCH }), qr/^illegal address/, 'misaligned');
    like(error_of(sub { C->new('int', 4096)->STORE(1) }), qr/^illegal address/, 'no store there');
    my $code = C->new('int', C->new('int abs(int)', 'abs')->addrof);
    ok($code->FETCH || 1, 'code can be read');
    like(error_of(sub { $code->STORE(1) }), qr/^read-only address/, 'but not written');
    my $array = Type::int()->malloc(4);
    $array->offset(1);
    like(error_of(sub { $array->STORE(1, 3) }), qr/^past the end of its block/, 'past a block after offset');
    $array->offset(-1);
    $array->free;
    my $stray = C->new('int', 0 + KelPerl::nil() + 64);
    like(error_of(sub { $stray->free }), qr/^cannot free: /, 'free of an address malloc did not give');
};

done_testing;
