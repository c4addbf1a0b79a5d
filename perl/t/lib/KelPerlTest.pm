package KelPerlTest;
# The fixtures' functions as Fixture::<name>, and helpers of the tests.
use strict;
use warnings;
use DynaLoader ();
use Cwd ();
use File::Basename ();
use Exporter 'import';
use KelPerl ();
our @EXPORT = qw(object_at address_of run_child bridge_symbol);

# The fixture library CTest names, or else the one of the build tree that
# KelPerl.pm comes from, so that a file runs by hand as well.
sub fixtures_path {
    return $ENV{KELPERL_TEST_FIXTURES} if $ENV{KELPERL_TEST_FIXTURES};
    # <build>/Frameworks/KelPerl.framework/Versions/A/Resources/lib/KelPerl.pm
    my $build = Cwd::realpath($INC{'KelPerl.pm'});
    $build = File::Basename::dirname($build) for 1 .. 7;
    my $path = "$build/perl/t/libKelPerlTestFixtures.so";
    -e $path or die "no fixture library at $path: set KELPERL_TEST_FIXTURES\n";
    return $path;
}

my $library = fixtures_path();
my $libref = DynaLoader::dl_load_file($library, 0)
    or die "cannot load $library: " . DynaLoader::dl_error() . "\n";
for my $name (qw(new_probe retain_count release deallocs new_pool drain_pool protocol
                 raising_array value describe bundle_of interp_count default_interp
                 call_text_function set_byte exception_from_error error_from_exception
                 warning class_named send_on_thread hand_over hand_over_result
                 call_with_temporary autorelease)) {
    my $symbol = DynaLoader::dl_find_symbol($libref, "KelPerlFixtureXS_$name")
        or die "no fixture $name\n";
    DynaLoader::dl_install_xsub("Fixture::$name", $symbol, $library);
}

# The address of a symbol of the loaded KelPerl.so.
sub bridge_symbol {
    my ($name) = @_;
    my ($file) = grep { m{/KelPerl\.so$} } @DynaLoader::dl_shared_objects, values %INC;
    $file //= Cwd::realpath(File::Basename::dirname($INC{'KelPerl.pm'}) . '/../../KelPerl.so');
    my $libref = DynaLoader::dl_load_file($file, 0) or die DynaLoader::dl_error();
    return DynaLoader::dl_find_symbol($libref, $name) || die "no symbol $name\n";
}

# What the fixtures autorelease goes into the bridge's base pool, which
# empties at the end of each send, as in any plain perl.

sub object_at { KelPerl::lookup(sprintf '0x%x', $_[0]) }
sub address_of { ${ $_[0] } }

# Runs Perl code in a child perl; its exit status and standard error.
# With `measures_memory => 1` the child measures its own memory growth, so
# under AddressSanitizer freed memory goes back at once instead of waiting
# in the sanitizer's quarantine.
sub run_child {
    my ($code, %options) = @_;
    my $pid = open(my $out, '-|') // die "fork: $!";
    if (!$pid) {
        $ENV{ASAN_OPTIONS} .= ':quarantine_size_mb=0'
            if $options{measures_memory} && exists $ENV{ASAN_OPTIONS};
        open STDERR, '>&', \*STDOUT;
        # The block keeps perl from warning about the statement after exec.
        { exec $^X, (map { "-I$_" } @INC), '-MKelPerl', '-MKelPerlTest', '-e', $code }
        exit 127;
    }
    local $/;
    my $text = <$out> // '';
    close $out;
    return ($? >> 8, $? & 127, $text);
}

1;
