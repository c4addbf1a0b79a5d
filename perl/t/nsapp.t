# $AppKit::NSApp reads the application object: nil before one is made, the
# shared application after (made in a child under the test run's Xvfb).
use strict;
use warnings;
use Test::More;
use KelPerl;
use KelPerlTest;

is(AppKit::load(), 1, 'AppKit loads');
my $before = eval { $AppKit::NSApp };
is($@, '', 'reading $AppKit::NSApp does not croak');
ok(!$before, 'nil before an application is made');

my $display = do {
    my $folder = $ENV{KEL_XVFB_DIR};
    $folder ? do { open my $f, '<', "$folder/display" or die "$folder/display: $!"; ':' . (<$f> =~ s/\s+//gr) }
            : $ENV{DISPLAY};
};

SKIP: {
    skip 'no display', 2 unless $display;
    local $ENV{DISPLAY} = $display;
    my ($status, $signal, $out) = run_child(<<'CODE');
$| = 1; alarm 60; AppKit::load() or die 'no AppKit';
my $app = NSApplication->sharedApplication;
print 'same: ', ($AppKit::NSApp == $app ? 1 : 0), "\n";
print 'class: ', $AppKit::NSApp->class->description->UTF8String, "\n";
CODE
    is($signal + $status, 0, 'the child ends normally') or diag($out);
    like($out, qr/same: 1\nclass: \w*Application\n/, 'the link reads the shared application') or diag($out);
}

done_testing();
