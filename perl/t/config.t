# The configuration hash: defaults, values read at start-up, stores seen
# at once, and what the hash refuses.
use strict;
use warnings;
use Test::More;
use KelPerl;
use KelPerlTest;

my %defaults = (
    Perl_DirectInvoke => 1, Perl_CoerceArgs => 1, Perl_AutoConvert => 1, Perl_Id2Pl => 3,
    Perl_Pl2Id => 3, Perl_SelectorMap => 1, Perl_PerlifyFoundation => 1, Perl_PerlifyHash => 1,
    Perl_PerlifyXVar => 0, Perl_PerlifyMethod => 0, Perl_NilReturnNil => 1, Perl_FlattenPtr => 0,
);
for my $key (sort keys %defaults) {
    is($KelPerl::CONFIG{$key}, $defaults{$key}, "$key defaults to $defaults{$key}");
}

subtest 'values from the defaults at start-up' => sub {
    my ($status, $signal, $out) = run_child(q{print "id2pl=$KelPerl::CONFIG{Perl_Id2Pl}\n"});
    like($out, qr/id2pl=3/, 'without a default') or diag $out;
    # Command-line defaults reach the process's defaults domain.
    my $pid = open(my $child, '-|') // die "fork: $!";
    if (!$pid) {
        open STDERR, '>&', \*STDOUT;
        exec $^X, (map { "-I$_" } @INC), '-MKelPerl', '-e',
            'print "id2pl=$KelPerl::CONFIG{Perl_Id2Pl}\n"', '--', '-ZNPerl_Id2Pl', '1';
        exit 127;
    }
    local $/;
    like(<$child>, qr/id2pl=1/, 'a default of 1 at start-up gives 1');
};

subtest 'stores' => sub {
    $KelPerl::CONFIG{Perl_NilReturnNil} = 0;
    is($KelPerl::CONFIG{Perl_NilReturnNil}, 0, 'a stored 0 reads back');
    $KelPerl::CONFIG{Perl_NilReturnNil} = 1;
    $KelPerl::CONFIG{Perl_Id2Pl} = 2;
    is($KelPerl::CONFIG{Perl_Id2Pl}, 2, 'an integer option');
    $KelPerl::CONFIG{Perl_Id2Pl} = 3;
    ok(!eval { $KelPerl::CONFIG{Perl_Id2Pl} = 'many'; 1 }, 'a word is no integer');
    ok(!eval { $KelPerl::CONFIG{Perl_Id2Pl} = 2**40; 1 }, 'nor is a number beyond 32 bits');
    is($KelPerl::CONFIG{Perl_Id2Pl}, 3, 'the option kept its value');
    my $trace = $KelPerl::CONFIG{Trace};
    ok(defined $trace, "the core's options are reachable");
};

subtest 'local sets an option for a while' => sub {
    ok(exists $KelPerl::CONFIG{Perl_Id2Pl}, 'a known key exists');
    {
        local $KelPerl::CONFIG{Perl_Id2Pl} = 1;
        local $KelPerl::CONFIG{Perl_NilReturnNil} = 0;
        is($KelPerl::CONFIG{Perl_Id2Pl}, 1, 'the local value inside');
    }
    is($KelPerl::CONFIG{Perl_Id2Pl}, 3, 'the value before comes back');
    is($KelPerl::CONFIG{Perl_NilReturnNil}, 1, '... for each option');
    eval { local $KelPerl::CONFIG{Perl_Id2Pl} = 2; die "out\n" };
    is($KelPerl::CONFIG{Perl_Id2Pl}, 3, 'also when the block dies');
};

subtest 'refusals' => sub {
    my @cases = (
        [sub { my $x = $KelPerl::CONFIG{NoSuchOption} }, qr/_cf_NoSuchOption.*not registered/, 'an unknown key'],
        [sub { my $x = $KelPerl::CONFIG{'x' x 500} }, qr/not registered/, 'a 500-character key'],
        [sub { my @k = keys %KelPerl::CONFIG }, qr/^KelPerl::Config::FIRSTKEY: n\/a/, 'keys'],
        [sub { my $x = exists $KelPerl::CONFIG{NoSuchOption} }, qr/^KelPerl::Config::EXISTS: n\/a/,
         'exists of an unknown key'],
        [sub { local $KelPerl::CONFIG{NoSuchOption} = 1 }, qr/^KelPerl::Config::EXISTS: n\/a/,
         'local of an unknown key'],
        [sub { delete $KelPerl::CONFIG{Perl_Id2Pl} }, qr/^KelPerl::Config::DELETE: cannot delete control variable/, 'delete'],
        [sub { KelPerl::Config::FETCH(1) }, qr/^Usage: KelPerl::Config::FETCH\(x,ctrl\)/, 'FETCH usage'],
        [sub { KelPerl::Config::STORE(1, 2) }, qr/^Usage: KelPerl::Config::STORE\(x,ctrl,val\)/, 'STORE usage'],
    );
    for my $case (@cases) {
        ok(!eval { $case->[0]->(); 1 }, $case->[2]);
        like($@, $case->[1], '... message');
    }
};

done_testing;
