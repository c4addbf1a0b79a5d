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

# What a send hands back through a pointer, what sends autorelease while a
# pool the script made is open or inside a Perl method Objective-C called,
# and what a tied hash lets go there, live while the script can reach them,
# though each send's place in the thread's pool goes at its end.  A send
# between the store and the read ends any other hold.
KelPerl::class('KPMKept', 'NSObject');
my $kept = 0;
KelPerl::extend('KPMKept', {
    '-(void)dealloc' => sub { $kept++; KelPerl::super->dealloc; return },
    '-(id)bytesOf:(id)text' => sub {
        my $b = $_[2]->dataUsingEncoding_(4)->bytes;
        NSObject->class;
        return C->new('char[16]', $b)->FETCH;
    },
});
sub pooled { my $pool = NSAutoreleasePool->new; my $r = $_[0]->(); $pool->release; $r }
sub scan_into { NSScanner->scannerWithString_('key=value')->scanUpToString_intoString_('=', $_[0]) }
sub error_into {
    NSFileManager->defaultManager->attributesOfItemAtPath_error_('/nonexistent/kel', $_[0]);
}
my @reachable = (
    ['intoString_', sub {
        my $p = Type::decode('@')->malloc; scan_into($p); NSObject->class; '' . $p->FETCH
    }, 'key'],
    ["intoString_ in the script's pool", sub {
        pooled(sub { my $p = Type::decode('@')->malloc; scan_into($p); NSObject->class; '' . $p->FETCH })
    }, 'key'],
    ['NSError **', sub {
        my $e = Type::decode('@')->malloc; error_into($e); NSObject->class; '' . $e->FETCH->domain
    }, 'NSPOSIXErrorDomain'],
    ["NSError ** in the script's pool", sub {
        pooled(sub {
            my $e = Type::decode('@')->malloc; error_into($e); NSObject->class; '' . $e->FETCH->domain
        })
    }, 'NSPOSIXErrorDomain'],
    ["an autoreleased object in the script's pool until it goes", sub {
        $kept = 0;
        my $pool = NSAutoreleasePool->new;
        KPMKept->alloc->init->autorelease;
        NSObject->class;
        my $before = $kept;
        $pool->release;
        "$before $kept"
    }, '0 1'],
    ["bytes of a temporary NSData while the script's pool is open", sub {
        pooled(sub {
            my $b = NSString->stringWithString_('0123456789abcdef')->dataUsingEncoding_(4)->bytes;
            NSObject->class;
            C->new('char[16]', $b)->FETCH
        })
    }, '0123456789abcdef'],
    ['bytes inside a Perl method Objective-C called', sub {
        '' . KPMKept->new->performSelector_withObject_('bytesOf:', '0123456789abcdef')
    }, '0123456789abcdef'],
    ["a tied hash's deleted object in the script's pool until it goes", sub {
        $kept = 0;
        tie my %hash, 'KelPerl::Magic';
        my $object = KPMKept->alloc->init;
        $hash{k} = $object;
        $object->release;
        undef $object;
        my $pool = NSAutoreleasePool->new;
        delete $hash{k};
        NSObject->class;
        my $before = $kept;
        $pool->release;
        "$before $kept"
    }, '0 1'],
);
subtest 'what the script can still reach lives on' => sub {
    for my $case (@reachable) {
        my ($name, $code, $expected) = @$case;
        my $got = eval { $code->() };
        is($got, $expected, $name) or diag($@);
    }
};

done_testing;
