# The package AppKit: its argument errors in this process, and applications
# run in child processes under the test run's Xvfb (each child ends itself
# from the run loop, since run returns only when the application ends).
use strict;
use warnings;
use Test::More;
use KelPerl;
use KelPerlTest;
use File::Basename ();
use File::Spec ();

my $nib = File::Spec->rel2abs(File::Basename::dirname(__FILE__)
                              . '/../../appkit/tests/fixtures/ZNApplication.xib');

subtest 'before load, argument errors, and what is not built yet' => sub {
    my @cases = (
        [sub { &AppKit::run() },                          qr/^AppKit not loaded at /],
        [sub { AppKit::after { 1 } }, qr/^AppKit not loaded at /],
        [sub { &AppKit::after(1) },                       qr/^Usage: AppKit::after\(sub\[,delay\]\) /],
        [sub { &AppKit::load(1) },                        qr/^Usage: AppKit::load\(\) /],
        [sub { &AppKit::interact(1) },                    qr/^Usage: AppKit::interact\(\) /],
        [sub { &AppKit::browse(1, 2, 3) },                qr/^Usage: AppKit::browse\(obj\) /],
        'load',
        [sub { AppKit::run(undef, {class => 'NSObject'}) }, qr/^class is not an NSApplication /],
        [sub { AppKit::run(undef, {class => NSString->string}) }, qr/^not a class/],
        [sub { AppKit::run(undef, 5) },                   qr/^Usage: AppKit::run\(\[sub\[,flags\]\]\) /],
        [sub { AppKit::run(sub { 1 }, [1]) },             qr/^Usage: AppKit::run\(\[sub\[,flags\]\]\) /],
    );
    for my $case (@cases) {
        if (!ref $case) {
            is(AppKit::load(), 1, 'load answers 1');
            next;
        }
        eval { $case->[0]->() };
        like($@, $case->[1], "croaks $case->[1]");
    }
    is(scalar(keys %AppKit::_pending), 0, 'a refused call keeps no sub');
    # The browser loads, but opens no window while no application runs.
    ok(eval { AppKit::browse(); 1 }, 'browse outside an application does not croak') or diag($@);
    my $interp = ZNKelPerlInterp->getDefaultInterp;
    if ($interp->respondsToSelector_('newWInteractor:')) {
        diag('the window interactor answers: interact is shown by its own window tests');
    } else {
        eval { AppKit::interact() };
        like($@, qr/^the window interactor is not available /, 'interact without the interactor');
    }
};

my $display = do {
    my $folder = $ENV{KEL_XVFB_DIR};
    $folder ? do { open my $f, '<', "$folder/display" or die "$folder/display: $!"; ':' . (<$f> =~ s/\s+//gr) }
            : $ENV{DISPLAY};
};

sub app_child {
    my ($code) = @_;
    local $ENV{DISPLAY} = $display;
    local $ENV{KEL_TEST_ALERTS} = 'log';
    my ($status, $signal, $out) = run_child("\$| = 1; alarm 60; AppKit::load() or die 'no AppKit'; my \$nib = '$nib';\n$code");
    is($signal, 0, 'the child ends without a signal') or diag($out);
    return ($status, $out);
}

# The code as a script file of a new perl, with arguments; its status,
# signal and output.
sub app_file_child {
    my ($code, @args) = @_;
    local $ENV{DISPLAY} = $display;
    local $ENV{KEL_TEST_ALERTS} = 'log';
    my $file = ($ENV{KEL_TEST_HOME} // '.') . '/app.pl';
    open my $f, '>', $file or die "$file: $!";
    print $f "\$| = 1; alarm 30; use KelPerl; AppKit::load() or die 'no AppKit';\n$code";
    close $f;
    my $pid = open(my $out, '-|') // die "fork: $!";
    if (!$pid) {
        open STDERR, '>&', \*STDOUT;
        # No option before the file (PERL5LIB finds the modules): as
        # "perl app.pl" is typed.
        exec($^X, $file, @args) or die "exec: $!";
    }
    local $/;
    my $text = <$out> // '';
    close $out;
    return ($? >> 8, $? & 127, $text);
}

SKIP: {
    skip 'no display', 6 unless $display;

    subtest 'a script file: its arguments stay its own, the system\'s nib by default' => sub {
        my ($status, $signal, $out) = app_file_child(<<'CODE', 'notes.txt', 'other', '-GSSuppressAppIcon', 'YES');
use POSIX ();
AppKit::run(sub {
    my $menu = NSApplication->sharedApplication->mainMenu;
    my @items = map { $menu->itemAtIndex_($_) } 0 .. $menu->numberOfItems - 1;
    print "args: @ARGV[0, 1]\n";
    print 'menu: ', join('|', map { $_->title->UTF8String } @items), "\n";
    print 'quits: ', (grep { ($_->action // '') eq 'terminate:' } @items) ? 1 : 0, "\n";
    POSIX::_exit(0);
});
CODE
        is($signal, 0, 'the script ends before its alarm') or diag($out);
        is($status, 0, 'the script ends normally') or diag($out);
        like($out, qr/args: notes\.txt other\n/, 'the arguments are the script\'s');
        like($out, qr/menu: Info\|Edit\|Vantor\|Windows\|Services\|Hide\|Quit [^\n]+\nquits: 1\n/,
             'the system\'s application nib, with the system\'s menu');
    };

    subtest 'after: with a delay, at the next pass, and a sub that dies' => sub {
        my ($status, $out) = app_child(<<'CODE');
use Time::HiRes ();
use POSIX ();
my $t0;
AppKit::run(sub {
    $t0 = Time::HiRes::time();
    AppKit::after(sub {
        printf "late: %d\n", Time::HiRes::time() - $t0 >= 0.45;
        POSIX::_exit(0);
    }, 0.5);
    AppKit::after { die "from a sub\n" };
    AppKit::after { print "next pass\n" };
    print "started\n";
}, {nib => $nib});
print "run returned\n";
CODE
        is($status, 0, 'the application went on to the late sub');
        like($out, qr/started\n(?:.|\n)*\] from a sub\n  while executing: \(delete \$AppKit::_pending\{\d+\}\)->\(\)\n/,
             'the die is logged with the code that ran');
        like($out, qr/ALERT: Exec Perl Error: from a sub\n(?:.|\n)*next pass\n(?:.|\n)*late: 1\n/,
             'and shown, and the application goes on');
    };

    subtest 'browse opens the browser' => sub {
        my ($status, $out) = app_child(<<'CODE');
use POSIX ();
AppKit::run(sub {
    AppKit::browse(undef, 'root classes:NSObject');
    print 'windows: ', NSApplication->sharedApplication->windows->count, "\n";
    AppKit::browse(undef, 'root classes:NoSuchClassHere');
    print "browsed\n";
    POSIX::_exit(0);
}, {nib => $nib});
CODE
        is($status, 0, 'the child ends normally');
        like($out, qr/windows: [1-9]/, 'a browser window is open');
        like($out, qr/ALERT: : Could not select path "root classes:NoSuchClassHere"\.\n(?:.|\n)*browsed\n/,
             'a path that cannot be selected gives the alert');
    };

    subtest 'a script\'s own application class starts with the default nib' => sub {
        my ($status, $out) = app_child(<<'CODE');
use POSIX ();
package MyPlAppImpl; sub isMine { 1 }
package main;
KelPerl::plsubclass('MyPlApp', 'ZNApplication', 'MyPlAppImpl');
AppKit::run(sub {
    my $app = NSApplication->sharedApplication;
    print 'class: ', $app->className->UTF8String, ' menu: ', $app->mainMenu->numberOfItems, "\n";
    POSIX::_exit(0);
}, {class => 'MyPlApp'});
CODE
        is($status, 0, 'the child ends normally') or diag($out);
        like($out, qr/class: MyPlApp menu: [1-9]/, 'the framework\'s nib, with its menu') or diag($out);
    };

    subtest 'a missing nib' => sub {
        my ($status, $out) = app_child(<<'CODE');
eval { AppKit::run(sub { 1 }, {nib => 'NoSuchNib', class => 'NSApplication'}) };
print "raised: $@";
print 'pending: ', scalar(keys %AppKit::_pending), "\n";
print 'made: ', (NSApplication->sharedApplication->isRunning ? 'running' : 'not running'), "\n";
CODE
        is($status, 0, 'the child ends normally');
        like($out, qr/raised: could not load nib NoSuchNib at -e line \d+\.\npending: 0\nmade: not running\n/,
             'croaks, drops its sub, and leaves the application made but not running');
    };

    subtest 'interact: a window whose Perl evaluation shows its result' => sub {
        my ($status, $out) = app_child(<<'CODE');
use POSIX ();
AppKit::run(sub {
    AppKit::interact();
    AppKit::after(sub {
        my $interactor = NSApplication->sharedApplication->keyWindow->delegate;
        $interactor->inputComplete_("6*7\n");
        print 'TEXT: ', $interactor->commandText->string->UTF8String, "\n";
        POSIX::_exit(0);
    });
}, {nib => $nib});
CODE
        is($status, 0, 'the child ends normally');
        like($out, qr/TEXT: (?:.|\n)*\b42\n/, 'the result is in the window') or diag($out);
    };
}

done_testing();
