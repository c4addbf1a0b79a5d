# The retaining tie: stored objects stay retained until replaced, deleted
# or the storage dies; "selfObject" is neither retained nor listed.
use strict;
use warnings;
use Test::More;
use KelPerl;
use KelPerlTest;

sub probe { my $p = Fixture::new_probe(); my $ref = object_at($p); Fixture::release($p); ($p, $ref) }

subtest 'a tied hash keeps its objects' => sub {
    tie my %hash, 'KelPerl::Magic';
    my ($p, $ref) = probe();
    $hash{kept} = $ref;
    is(Fixture::retain_count($p), 2, 'stored: the reference and the tie retain it');
    my $before = Fixture::deallocs();
    undef $ref;
    is(Fixture::deallocs(), $before, 'kept alive by the storage alone');
    delete $hash{kept};
    is(Fixture::deallocs(), $before + 1, 'deleted: let go at the end of the call');
    my ($q, $other) = probe();
    my ($r, $third) = probe();
    $hash{slot} = $other;
    $hash{slot} = $third;
    is(Fixture::retain_count($q), 1, 'a replaced object is let go');
    is(Fixture::retain_count($r), 2, 'the new one retained');
    untie %hash;
    is(Fixture::retain_count($r), 1, 'the storage gives it back when it dies');
};

subtest 'selfObject' => sub {
    tie my %hash, 'KelPerl::Magic';
    my ($p, $self) = probe();
    $hash{selfObject} = $self;
    $hash{a} = 1;
    is(Fixture::retain_count($p), 1, 'not retained');
    ok(!exists $hash{selfObject}, 'hidden from exists');
    is_deeply([keys %hash], ['a'], 'and from keys');
    is(${ KelPerl::obj(bless \%hash, 'Some::Class') }, $$self, 'names the object of a blessed tied hash');
    untie %hash;
    is(Fixture::retain_count($p), 1, 'removed without release');
};

subtest 'arrays and scalars' => sub {
    tie my @array, 'KelPerl::Magic';
    is_deeply([keys @array], [], 'an empty array has no index');
    @array = qw(x y z);
    is_deeply([@array], [qw(x y z)], 'elements');
    ok(exists $array[2] && !exists $array[3] && !exists $array[-9], 'exists by index');
    my ($p, $ref) = probe();
    push @array, $ref;
    is(Fixture::retain_count($p), 2, 'an array element is retained');
    untie @array;
    is(Fixture::retain_count($p), 1, 'and given back');
    tie my $scalar, 'KelPerl::Magic';
    my ($q, $other) = probe();
    $scalar = $other;
    is(Fixture::retain_count($q), 2, 'a tied scalar retains');
    $scalar = 5;
    is(Fixture::retain_count($q), 1, 'and lets go when overwritten');
};

subtest 'alternate iteration of two hashes' => sub {
    tie my %one, 'KelPerl::Magic';
    tie my %two, 'KelPerl::Magic';
    %one = map { ("a$_" => $_) } 1 .. 5;
    %two = map { ("b$_" => $_) } 1 .. 5;
    my (@seen_one, @seen_two);
    my $tie_one = tied %one;
    my $tie_two = tied %two;
    my $k1 = $tie_one->FIRSTKEY;
    my $k2 = $tie_two->FIRSTKEY;
    while (defined $k1 || defined $k2) {
        if (defined $k1) { push @seen_one, $k1; $k1 = $tie_one->NEXTKEY($k1) }
        if (defined $k2) { push @seen_two, $k2; $k2 = $tie_two->NEXTKEY($k2) }
    }
    is_deeply([sort @seen_one], [sort keys %one], 'every key of the first');
    is_deeply([sort @seen_two], [sort keys %two], 'every key of the second');
};

subtest 'usage' => sub {
    my @cases = (
        [sub { KelPerl::Magic::TIEHASH() },           qr/^Usage: KelPerl::Magic::TIEHASH\(x\)/],
        [sub { KelPerl::Magic::FETCH() },             qr/^Usage: KelPerl::Magic::FETCH\(x\[,elem\]\)/],
        [sub { KelPerl::Magic::STORE(1) },            qr/^Usege: KelPerl::Magic::STORE/],
        [sub { KelPerl::Magic::FETCH(1, 2) },         qr/not a tie object/],
        [sub { KelPerl::Magic::DESTROY(\my $x) },     qr/not a tie object/],
    );
    for my $case (@cases) {
        ok(!eval { $case->[0]->(); 1 }, "$case->[1]");
        like($@, $case->[1]);
    }
};

done_testing;
