# A plain perl has no run loop: what its sends leave autoreleased goes at
# the end of each send from Perl that no Objective-C code lies below, so
# loops of sends run in bounded memory without pools of the script's own,
# while a script's own pools and the callers of Perl methods keep theirs.
use strict;
use warnings;
use Test::More;
use KelPerl;
use KelPerlTest;

my $rss = q{
    sub rss {
        open my $status, '<', '/proc/self/status' or die "no status: $!";
        local $/;
        return (<$status> =~ /VmRSS:\s+(\d+)/)[0];
    }
};
my @loops = (
    ['caught exceptions', q{
        my $array = NSMutableArray->array;
        my $step = sub { eval { $array->objectAtIndex_(1) } };
    }],
    ['string arguments to a Perl method', q{
        KelPerl::class('KPMEcho', 'NSObject');
        KelPerl::extend('KPMEcho', { '-(id)echo:(id)x' => sub { $_[2] } });
        my $echo = KPMEcho->new;
        my $step = sub { $echo->echo_('abc') };
    }],
    ['hash stores', q{
        my $array = NSMutableArray->array;
        $array->addObject_('x') for 1 .. 4;
        my $step = sub { $array->{3} = 'v' };
    }],
);
for my $loop (@loops) {
    my ($name, $setup) = @$loop;
    my ($status, $signal, $out) = run_child($rss . $setup . q{
        $step->() for 1 .. 2000;
        my $before = rss();
        $step->() for 1 .. 100_000;
        printf "grew %d kB\n", rss() - $before;
    }, measures_memory => 1);
    my ($grew) = $out =~ /grew (-?\d+) kB/;
    ok(!$status && !$signal && defined $grew && $grew < 5 * 1024,
       "$name: 10^5 of them grow RSS by under 5 MB") or diag($out);
}

subtest 'the base pool empties at the end of a send' => sub {
    my $before = Fixture::deallocs();
    Fixture::autorelease(Fixture::new_probe(0));
    is(Fixture::deallocs(), $before, 'an autoreleased object waits in the base pool');
    NSObject->class;
    is(Fixture::deallocs(), $before + 1, '... and goes when a send ends');

    my $pool = NSAutoreleasePool->new;
    Fixture::autorelease(Fixture::new_probe(0));
    NSObject->class for 1 .. 3;
    my %h = %{ KelPerl::obj({ a => 1 }) };
    is(Fixture::deallocs(), $before + 1, "a pool of the script's own is left to the script");
    $pool->release;
    is(Fixture::deallocs(), $before + 2, '... which empties it');
};

subtest 'compiled code that calls a Perl method keeps what it autoreleased' => sub {
    my ($status, $signal, $out) = run_child(q{
        KelPerl::class('KPMUser', 'NSObject');
        KelPerl::extend('KPMUser', { '-(void)use:(id)s' => sub {
            NSObject->new->release;
            NSObject->class for 1 .. 3;
            my $x = KelPerl::obj({ a => 1 })->{a};
        } });
        print 'length ', Fixture::call_with_temporary(address_of(KPMUser->new), 'use:'), "\n";
    });
    is($signal, 0, 'no signal');
    like($out, qr/^length 5$/m, 'the string it made before the call is there after it');
};

done_testing;
