# Conversion of Perl values to objects and back: numbers at 64 bits,
# strings as text, booleans, containers, the recursion limit, Perl code
# that conversions run, and KelPerl::obj / KelPerl::pl by context.
use strict;
use warnings;
use utf8;
use Test::More;
use KelPerl;
use KelPerlTest;

binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

sub described { Fixture::describe(address_of(KelPerl::obj($_[0]))) }

subtest 'Perl scalars become' => sub {
    my $printed = 42;
    my $text = "$printed";
    my $undone = 'was text';
    undef $undone;
    my @cases = (
        [42,                 'number [ilq] 42',              'an integer'],
        [$printed,           'number [ilq] 42',              'a printed integer stays a number'],
        ['42',               'string 2 42',                  'a numeric string stays a string'],
        [0.5,                'number d 0.5',                 'a double'],
        [3.7,                'number d 3.7',                 '3.7 stays 3.7'],
        [9223372036854775808, 'number [ILQ] 9223372036854775808', '2**63, above IV_MAX, unsigned'],
        [2**62 * 2,          'number d 9.22',                '2**63 as Perl computes it, a double'],
        [18446744073709551615, 'number [LQ] 18446744073709551615', 'UV_MAX'],
        [-5000000000,        'number [lq] -5000000000',      'below 32 bits'],
        [!!1,                'number [BCc] 1',               'true'],
        [!!0,                'number [BCc] 0',               'false'],
        ['café',             'string 4 café',                'text with an accent'],
        ["caf\xe9",          'string 4 café',                'unflagged text is Latin-1'],
        ["\x{263a}",         "string 1 \x{263a}",            'a wide character'],
        ["a\0b",             'string 3 a',                   'a NUL is kept'],
        [undef,              'nil',                          'undef'],
        [$undone,            'nil',                          'a variable undefined again'],
    );
    for my $case (@cases) {
        my $expected = $case->[1] =~ s/(?<=\] )(.*)/\Q$1\E/r;
        $expected = quotemeta $expected unless $case->[1] =~ /\[/;
        like(described($case->[0]), qr/^$expected/, $case->[2]);
    }
};

subtest 'objects become' => sub {
    my @cases = (
        ['llmin',  sub { $_[0] == -9223372036854775808 && !ref $_[0] }, 'LLONG_MIN'],
        ['ullmax', sub { $_[0] == 18446744073709551615 && "$_[0]" eq '18446744073709551615' }, 'ULLONG_MAX'],
        ['double', sub { "$_[0]" eq '3.7' }, '3.7 prints as 3.7'],
        ['yes',    sub { $_[0] && "$_[0]" eq '1' }, 'a boolean'],
        ['smile',  sub { $_[0] eq "café \x{263a}" && utf8::is_utf8($_[0]) }, 'text comes back flagged'],
        ['nul',    sub { $_[0] eq "a\0b" }, 'a NUL'],
        ['numkeys', sub { ref $_[0] eq 'HASH' && $_[0]{1} eq 'one' && $_[0]{2} eq 'two' }, 'number keys by description'],
        ['strings', sub { ref $_[0] eq 'ARRAY' && "@{$_[0]}" eq 'a b c' }, 'an array'],
    );
    for my $case (@cases) {
        my $object = object_at(Fixture::value($case->[0]));
        my $value = KelPerl::pl($object);
        ok($case->[1]->($value), $case->[2]) or diag explain $value;
        Fixture::release(address_of($object));
    }
};

subtest 'containers' => sub {
    is(described([undef, 1, 'x']), 'array <nil>,1,x', 'undef, a number and a string');
    my @holey;
    $holey[0] = 'a';
    $holey[2] = 'c';
    is(described(\@holey), 'array a,c', 'a hole is skipped');
    is(described({ a => 1, b => 2 }), 'dictionary 2', 'a hash');
    my $round = KelPerl::pl(KelPerl::obj({ list => [1, 'two', { three => 3 }], 'ключ' => 'значение' }));
    is_deeply($round, { list => [1, 'two', { three => 3 }], 'ключ' => 'значение' }, 'nested round trip');
    my @loop;
    push @loop, \@loop;
    ok(!eval { KelPerl::obj(\@loop); 1 }, 'a self-referring array fails');
    like($@, qr/^KelPerl::obj: recursive perl data structure at /, '... at the nesting limit');
    @loop = ();
    my $blessed = bless { selfObject => KelPerl::lookup('NSObject') }, 'Some::Class';
    is(${ KelPerl::obj($blessed) }, ${ KelPerl::lookup('NSObject') }, 'a blessed hash names its selfObject');
    like(described(bless({}, 'Some::Class')), qr/^ZNPerlObject/, 'without one it is a Perl object');
    like(described(sub { 1 }), qr/^ZNPerlSV/, 'code is a value object');
    my $sv = KelPerl::obj(\*STDOUT);
    is(ref KelPerl::pl($sv), 'GLOB', 'a value object gives its Perl value back');
};

{
    package Tied::Dies;
    sub TIESCALAR { bless {}, shift }
    sub FETCH { die "no value here\n" }
    sub TIEARRAY { bless {}, shift }
    sub FETCHSIZE { 1 }
    package Loud;
    use overload '""' => sub { die "cannot print\n" };
}

subtest 'Perl code a conversion runs' => sub {
    my @holder = (1, 2);
    tie $holder[1], 'Tied::Dies';
    ok(!eval { KelPerl::obj(\@holder); 1 }, 'a tied element that dies');
    like($@, qr/^KelPerl::obj: no value here at /, '... croaks from obj with its message');
    tie my @array, 'Tied::Dies';
    ok(!eval { KelPerl::obj(\@array); 1 }, 'a tied array that dies');
    like($@, qr/no value here/, '... with its message');
    my $loud = bless {}, 'Loud';
    like(described($loud), qr/^ZNPerlObject/, 'an overloaded object is not printed');
    is(KelPerl::nil(), KelPerl::nil(), 'the bridge still works');
};

subtest 'obj and pl by context' => sub {
    my @list = KelPerl::obj(1, 'a', undef);
    is(scalar @list, 3, 'list context: one reference per argument');
    is(${ $list[2] }, 0, 'undef gives nil');
    my $pair = KelPerl::obj(1, 2);
    is(Fixture::describe(address_of($pair)), 'array 1,2', 'scalar context gathers several');
    is(${ scalar KelPerl::obj() }, 0, 'no argument gives nil');
    my $strings = object_at(Fixture::value('strings'));
    my @three = KelPerl::pl($strings);
    is_deeply(\@three, [qw(a b c)], 'an array unpacks in list context');
    my $one = KelPerl::pl($strings);
    is_deeply($one, [qw(a b c)], 'and stays one reference in scalar context');
    my @mixed = KelPerl::pl('plain', KelPerl::obj('x'), KelPerl::nil());
    is_deeply(\@mixed, ['plain', 'x', undef], 'values that name no object pass unchanged');
    my $gathered = KelPerl::pl('plain', KelPerl::obj(7));
    is_deeply($gathered, ['plain', 7], 'scalar context with several gives an array reference');
    is(scalar(() = KelPerl::pl(KelPerl::obj([]))), 0, 'an empty array gives nothing');
    Fixture::release(address_of($strings));
};

done_testing;
