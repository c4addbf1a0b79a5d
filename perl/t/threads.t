# Objective-C threads beside perl: objects they free, and Perl values whose
# holders they free, reach perl's tables only through perl's own thread.
# The races run in child perls, which once crashed.
use strict;
use warnings;
use Test::More;
use KelPerl;
use KelPerlTest;

# Runs a child's code (with the helper wait_for) for up to 120 seconds; its
# exit status and signal, and its output without the warnings of threads
# that run without pools.
sub in_child {
    my ($code) = @_;
    my ($status, $signal, $text) = run_child(q{
        alarm 120;
        sub wait_for {
            my ($done) = @_;
            my $until = time + 10;
            select(undef, undef, undef, 0.01) until $done->() || time > $until;
            return $done->();
        }
    } . $code);
    $text = join '', grep { !/autorelease called without pool|Statement unlikely|Maybe you meant/ }
        split /^/, $text;
    return "$status $signal $text";
}

subtest 'threads free objects while perl makes and drops its own' => sub {
    # The threads' sends free objects perl never saw; perl's table changes
    # meanwhile.
    my %loops = (
        'arrays made and released' => q{
            my $x = NSMutableArray->new; $x->release;
        },
        'strings made from perl text' => q{
            my $s = NSString->stringWithString_("text $_"); $s->length;
        },
    );
    for my $name (sort keys %loops) {
        for my $run (1 .. 2) {
            is(in_child(qq{
                my \$a = NSMutableArray->new;
                \$a->addObject_(NSObject->new) for 1 .. 20000;
                NSThread->detachNewThreadSelector_toTarget_withObject_("valueForKey:", \$a,
                                                                     "description") for 1 .. 4;
                for (1 .. 100000) { $loops{$name} }
                print "survived\\n";
            }), "0 0 survived\n", "$name, run $run");
        }
    }
};

subtest 'an object another thread freed is a deallocated object to perl' => sub {
    # Perl's table changes all the while the threads free the object.
    is(in_child(q{
        my @out;
        for (1 .. 40) {
            # Perl's reference and the result of new hold it: two releases free it.
            my $o = NSObject->new;
            NSThread->detachNewThreadSelector_toTarget_withObject_('release', $o, undef) for 1 .. 2;
            push @out, wait_for(sub {
                for (1 .. 500) { my $x = NSMutableArray->new; $x->count }
                # Not only unknown to the registry: perl's table has the news.
                KelPerl::object_is_bad($o) eq "Dealloc'ed object";
            }) ? 'gone' : 'lives';
            push @out, eval { $o->description; 1 } ? 'sent' : $@ =~ /Dealloc'ed object/ ? 'dealloc' : $@;
        }
        my %seen;
        print join(' ', grep { !$seen{$_}++ } @out), "\n";
    }), "0 0 gone dealloc\n", 'each reference names no object and a send croaks with the reason');
};

subtest "Perl values whose holder another thread frees go on perl's thread" => sub {
    is(in_child(q{
        package Dropped;
        our @where;
        sub new { bless { n => $_[1] }, $_[0] }
        sub DESTROY { push @where, NSThread->isMainThread ? 'main' : 'other' }
        package main;
        for my $k (1 .. 20) {
            my $holder = NSMutableArray->new;
            $holder->addObject_(KelPerl::obj([Dropped->new(1), Dropped->new(2)]));
            NSThread->detachNewThreadSelector_toTarget_withObject_('removeAllObjects', $holder,
                                                                   undef);
            wait_for(sub { $holder->count == 0 && @Dropped::where == 2 * $k });
        }
        my %seen;
        print scalar(@Dropped::where), ' ', join(' ', grep { !$seen{$_}++ } @Dropped::where), "\n";
    }), "0 0 40 main\n", 'every value goes, each on the main thread');
};

subtest 'a bound object another thread frees leaves its hash naming no object' => sub {
    # The hash holds no count of its object: it is used only once the
    # thread that freed the object has ended, while perl's table changes
    # all the while.
    is(in_child(q{
        package ThreadsBound;
        our @IVARS = ('size');
        sub size { $_[0]{size} }
        package main;
        my $cls = KelPerl::plsubclass('ThreadsBoundThing', 'NSObject', 'ThreadsBound');
        my @out;
        for (1 .. 100) {
            my $holder = NSMutableArray->new;
            my $thing = KelPerl::msg_send($cls, 'new');
            my $hash = KelPerl::msg_send($thing, '_perlObject');
            $holder->addObject_($thing);
            KelPerl::msg_send($thing, 'release');
            undef $thing;
            # The holder's count is the object's last.
            my $thread = NSThread->alloc->initWithTarget_selector_object_($holder,
                                                                         'removeAllObjects', undef);
            $thread->start;
            wait_for(sub {
                for (1 .. 50) { my $x = NSMutableArray->new; $x->count }
                $thread->isFinished;
            });
            push @out, eval { NSMutableArray->arrayWithObject_($hash); 1 } ? 'names it'
                : $@ =~ /^Dealloc'ed object/ ? 'dealloc' : $@;
            $thread->release;
            $holder->release;
        }
        my %seen;
        print join(' ', grep { !$seen{$_}++ } @out), "\n";
    }), "0 0 dealloc\n", 'the hash goes to Objective-C as a deallocated object');
};

done_testing;
