# Start-up: loading into perl, the interpreter object, a second load, the
# module folder and the banner.
use strict;
use warnings;
use Test::More;
use KelPerl;
use KelPerlTest;

my $maps = do { local (@ARGV, $/) = '/proc/self/maps'; <> };
unlike($maps, qr/libperl\.so/, 'perl keeps its own interpreter: no libperl.so is mapped');

my $framework = Cwd::realpath(File::Basename::dirname($INC{'KelPerl.pm'}) . '/../../../..');
like($framework, qr{/KelPerl\.framework$}, 'the module file lies in the framework');
is(Cwd::realpath(Fixture::bundle_of('ZNPerlSV')), $framework, 'a bridge class belongs to the framework');
# The classes of the combined Objective-C unit too.
is(Cwd::realpath(Fixture::bundle_of($_)), $framework, "$_ belongs to the framework")
    for qw(ZNKelPerlInterp ZNPerlClass);

is(Fixture::interp_count(), 1, 'one interpreter object for the running perl');
my $default = Fixture::default_interp();
ok($default, 'it became the default');

# A second load re-registers the functions and keeps the one object.
delete $INC{'KelPerl.pm'};
undef &KelPerl::nil;
{
    no warnings 'redefine';
    require KelPerl;
}
is(Fixture::interp_count(), 1, 'a second load makes no second interpreter object');
is(Fixture::default_interp(), $default, 'and keeps the default');
ok(defined &KelPerl::nil, 'the functions are registered again');
is(KelPerl::nil(KelPerl::nil()), 1, 'and work');

subtest 'module folder' => sub {
    my $directory = bridge_symbol('KelPerl_ModuleDirectory');
    is(Fixture::call_text_function($directory, 'KelPerl.pm'),
        File::Basename::dirname($INC{'KelPerl.pm'}), 'the folder KelPerl.pm came from');
    local $INC{'KelPerl.pm'};
    my @cases = (
        ['C:\perl\lib/KelPerl.pm',   'C:\perl\lib'],
        ['C:\perl\lib/kelperl.PM',   'C:\perl\lib'],
        ['C:\perl\lib\KelPerl.pm',   'C:\perl\lib'],
        ['KelPerl.pm',               undef],
        ['C:\perl\libKelPerl.pm',    undef],
        ['/lib/Other.pm',            undef],
    );
    for my $case (@cases) {
        $INC{'KelPerl.pm'} = $case->[0];
        is(Fixture::call_text_function($directory, 'KelPerl.pm'), $case->[1], $case->[0]);
    }
    delete $INC{'KelPerl.pm'};
    is(Fixture::call_text_function($directory, 'KelPerl.pm'), undef, 'no entry');
};

subtest 'banner' => sub {
    my $code = q{
        Fixture::set_byte(bridge_symbol('KelPerl_ShowBanner'), 1);
        for (1 .. 2) { delete $INC{'KelPerl.pm'}; no warnings; require KelPerl; }
    };
    my ($status, $signal, $out) = run_child($code);
    is($status + $signal, 0, 'the child ran') or diag $out;
    my @banners = $out =~ /^KelPerl 5\.1r2: .*$/mg;
    is(scalar @banners, 1, 'written once, by the next start-up only');
};

# Loading the module alone brings in none of perl's larger modules; what
# they did comes when first asked for, and a second load under -w is quiet.
subtest 'a light load' => sub {
    my $code = q{
        my @heavy = qw(warnings.pm overload.pm DynaLoader.pm Config.pm Cwd.pm File/Basename.pm
                       Tie/Array.pm Scalar/Util.pm);
        print 'loaded: ', join(' ', grep { $INC{$_} } @heavy), "\n";
        my $o = NSObject->new;
        my ($a, $b) = map { NSString->stringWithUTF8String_('12') } 1, 2;
        print 'operators: ', ("$o" =~ /^<NSObject:0x/ ? 1 : 0), ($a == $b ? 1 : 0),
            ($a eq '12' ? 1 : 0), (KelPerl::nil() ? 0 : 1), "\n";
        tie my @array, 'KelPerl::Magic';
        push @array, qw(x y z);
        my $popped = pop @array;
        unshift @array, 'w';
        my @cut = splice @array, 1, 1;
        print "array: @array $popped @cut ", ($INC{'Tie/Array.pm'} ? 1 : 0), "\n";
        my $type = Type->new('int');
        print 'handle: ', ($type + 0 == $type + 0 && $type + 0 > 0 ? 1 : 0), "$type\n";
        delete $INC{'KelPerl.pm'};
        require KelPerl;
        print "again: ", ("" . NSObject->new =~ /^<NSObject/ ? 1 : 0), "\n";
    };
    my $pid = open(my $out, '-|') // die "fork: $!";
    if (!$pid) {
        open STDERR, '>&', \*STDOUT;
        exec $^X, '-w', (map { "-I$_" } @INC), '-MKelPerl', '-e', $code;
        exit 127;
    }
    my $text = do { local $/; <$out> } // '';
    close $out;
    is($?, 0, 'the child ran') or diag $text;
    my %lines = map { /^(\w+): ?(.*)$/ ? ($1 => $2) : () } split /\n/, $text;
    is($lines{loaded}, '', 'none of the larger modules is loaded');
    is($lines{operators}, '1111', 'the operators of objects work');
    is($lines{array}, 'w y z x 1', 'a tied array pushes, pops and splices through Tie::Array');
    is($lines{handle}, '1int', 'a handle has its number and string forms');
    is($lines{again}, 1, 'a second load works');
    is(join("\n", grep { !/^\w+: / } split /\n/, $text), '', 'and nothing warns');
};

done_testing;
