# Object references: sharing, retention, deallocation, forged integers,
# nil, lookup, classes and threads.
use strict;
use warnings;
use Config;
use Test::More;
use KelPerl;
use KelPerlTest;

subtest 'two wraps share a referent and retain once' => sub {
    my $p = Fixture::new_probe();
    my $a = object_at($p);
    my $b = object_at($p);
    is(\$$a, \$$b, 'same referent');
    is(Fixture::retain_count($p), 2, 'the creation and one retain');
    undef $a;
    is(Fixture::retain_count($p), 2, 'one reference gone: still retained');
    undef $b;
    is(Fixture::retain_count($p), 1, 'the last reference released once');
    my $c = object_at($p);
    is(Fixture::retain_count($p), 2, 'a rewrap retains again');
    Fixture::release($p);
    my $before = Fixture::deallocs();
    undef $c;
    is(Fixture::deallocs(), $before + 1, 'and the last reference frees it');
};

subtest 'objects wrapped while the table grows: each last reference releases once' => sub {
    # The table is rebuilt several times over; every integer keeps the
    # retain it holds.
    my @probes = map { Fixture::new_probe() } 1 .. 2000;
    my @refs = map { object_at($_) } @probes;
    my $twice = grep { Fixture::retain_count($_) == 2 } @probes;
    is($twice, 2000, 'each wrapped probe retained once');
    my $first = $refs[0];
    ok(!eval { $$first = 4096; 1 } && $@ =~ /read-only/, 'an integer is read-only');
    is(ref $first, 'KelPerl::Object', 'and blessed');
    undef $first;
    Fixture::release($_) for @probes;
    my $before = Fixture::deallocs();
    @refs = ();
    is(Fixture::deallocs() - $before, 2000, 'and freed by its last reference');
};

subtest 'pools and protocols are not retained' => sub {
    my $pool = Fixture::new_pool();
    my $count = Fixture::retain_count($pool);
    my $ref = object_at($pool);
    is(Fixture::retain_count($pool), $count, 'pool');
    undef $ref;
    is(Fixture::retain_count($pool), $count, 'nor released');
    Fixture::drain_pool($pool);
    my $protocol = object_at(Fixture::protocol());
    ok($$protocol, 'a protocol wraps');
};

subtest 'deallocated objects' => sub {
    my $p = Fixture::new_probe();
    my $ref = object_at($p);
    my $copy = $ref;
    Fixture::release($p);                 # the bridge's retain is the last one
    # Free it behind Perl's back: the bridge hears of it.
    Fixture::release($p);
    my $bad = KelPerl::object_is_bad($ref);
    ok($bad, 'object_is_bad is true');
    is("$bad", "Dealloc'ed object", 'and prints the reason');
    is($bad + 0, 1, 'numerically 1');
    is($$copy, -1, 'every reference sees -1');
    ok(!eval { KelPerl::obj($ref); 1 }, 'a conversion fails');
    like($@, qr/^KelPerl::obj: Dealloc'ed object at /, '... with the reason');
    undef $ref;
    undef $copy;                           # DESTROY finds nothing to release
    pass('the last references go quietly');
};

subtest 'forged and copied integers' => sub {
    my $real = object_at(Fixture::new_probe());
    my $n = $$real;
    my @forged = (
        ['copy of the address', bless(\(my $x = $n), 'KelPerl::Object')],
        ['aligned number',      bless(\(my $y = 4096), 'KelPerl::Object')],
        ['odd number',          bless(\(my $z = 4097), 'KelPerl::Object')],
        ['nil copy',            bless(\(my $w = 0), 'KelPerl::Object')],
        ['string',              bless(\(my $s = 'abc'), 'KelPerl::Object')],
    );
    for my $case (@forged) {
        is(KelPerl::object_is_bad($case->[1]) . '', 'Illegal id', $case->[0]);
        ok(!eval { KelPerl::obj($case->[1]); 1 }, "$case->[0]: no conversion");
    }
    @forged = ();
    ok(!KelPerl::object_is_bad($real), 'the real one is still good');
    my $address = $$real;
    Fixture::release($address);
    undef $real;
};

subtest 'nil' => sub {
    my $nil = KelPerl::nil();
    is(${$nil}, 0, 'nil holds 0');
    is(\${ KelPerl::nil() }, \$$nil, 'one nil integer');
    my $object = object_at(Fixture::new_probe());
    my @cases = ([$nil, 1], [$object, 0], [undef, 1], [0, 1], ['', 1]);
    for my $case (@cases) {
        is(KelPerl::nil($case->[0]), $case->[1], 'nil(' . ($case->[0] // 'undef') . ')');
    }
    for my $bad ('text', 5, [], {}) {
        ok(!eval { KelPerl::nil($bad); 1 }, "nil of $bad croaks");
        like($@, qr/^KelPerl::nil\(obj\): not an object/, '... as not an object');
    }
    ok(!eval { KelPerl::nil(1, 2); 1 }, 'two arguments');
    like($@, qr/^Usage: KelPerl::nil\(\) or KelPerl::nil\(obj\)/, '... usage');
    Fixture::release($$object);
};

subtest 'lookup and classes' => sub {
    my $class = KelPerl::lookup('NSObject');
    ok($$class, 'a class by name');
    is(\$$class, \${ KelPerl::lookup('NSObject') }, 'one integer per class');
    for my $case (['NSObject', 0], ['NSString', 0], ['NoSuchClassHere', 'not an object'],
                  [5, 'not an object'], [[], 'not an object']) {
        is(KelPerl::object_is_bad($case->[0]), $case->[1], "unwrapping $case->[0]");
    }
    ok(!eval { KelPerl::lookup('NoSuchClassHere'); 1 }, 'unknown name');
    like($@, qr/bad object name/, '... the parser\'s message');
    ok(!eval { KelPerl::lookup(sprintf '0x%x', 0x1000); 1 }, 'unregistered address');
    like($@, qr/is not registered/, '... not registered');
    ok(!eval { KelPerl::lookup(); 1 }, 'no name');
    like($@, qr/^Usage: KelPerl::lookup\(name\)/, '... usage');
};

subtest 'dereferences' => sub {
    my $nil = KelPerl::nil();
    ok(!eval { my @k = keys %$nil; 1 }, 'a hash dereference of an object reference');
    like($@, qr/^KelPerl::Object::FIRSTKEY: nil object/, '... reaches keyed access');
    is(scalar(@$nil), 0, 'an array dereference of nil has no elements');
    my $plain = { a => 1 };
    is_deeply([keys %$plain], ['a'], 'an ordinary hash reference is untouched');
    is(${$nil}, 0, 'a scalar dereference reads the address');
};

# What Perl does with an object (print it, test it, compare it, convert it)
# asks the runtime, never the object: a protocol and an object of a root
# class without methods answer no such message, and a proxy of another
# process is asked only what it is.
my $uses = q{
    my @seen = ("$o", ($o ? 'true' : 'false'), ($o == $o ? 'same' : 'other'), KelPerl::pl($o) . '');
    push @seen, (eval { my @k = keys %$o; 1 } ? 'keys' : "keys: $@");
    print join("|", @seen), "\n";
};
subtest 'protocols and objects of classes not rooted in NSObject' => sub {
    my ($status, $signal, $out) = run_child(q{
        my $o = KelPerl::protocol('NSCopying');
    } . $uses . q{
        my $root = KelPerl::class('KPRBareRoot', KelPerl::nil());
        KelPerl::cdef('id class_createInstance(Class cls, unsigned long extra);');
        $o = C::class_createInstance($root, 0);
    } . $uses . q{
        print "equal: ", ($o eq $o ? 1 : 0), "\n";
        eval { $o->foo }; print "send: $@";
        print "done\n";
    });
    is($status + $signal, 0, 'perl lives') or diag $out;
    like($out, qr/^<Protocol:0x[0-9a-f]+>\|true\|same\|<Protocol:0x[0-9a-f]+>\|/m, 'a protocol');
    like($out, qr/^<KPRBareRoot:0x[0-9a-f]+>\|true\|same\|<KPRBareRoot:0x[0-9a-f]+>\|keys$/m,
         'an object of a root class without methods');
    like($out, qr/^equal: 1$/m, 'equal to itself without -isEqual:');
    like($out, qr/^send: <KPRBareRoot:0x[0-9a-f]+> does not respond to foo/m, 'a send croaks');
    like($out, qr/^done$/m, 'to the end');
};

subtest 'an object of another process' => sub {
    my $name = "KelPerlRefs$$";
    # The server vends an array until its parent reads its answer or a few seconds pass.
    my $pid = open(my $server, '-|') // die "fork: $!";
    if (!$pid) {
        exec $^X, (map { "-I$_" } @INC), '-MKelPerl', '-e', q{
            my $root = NSMutableArray->array;
            $root->addObject_('remote');
            my $connection = NSConnection->new;
            $connection->setRootObject_($root);
            $connection->registerName_withNameServer_($ARGV[0], NSMessagePortNameServer->sharedInstance)
                or die "cannot register\n";
            $| = 1;
            print "ready\n";
            NSRunLoop->currentRunLoop->runUntilDate_(NSDate->dateWithTimeIntervalSinceNow_(10));
        }, $name;
        exit 127;
    }
    my $ready = <$server>;
    is($ready, "ready\n", 'the server runs');
    my ($status, $signal, $out) = run_child(q{
        my $connection = NSConnection->connectionWithRegisteredName_host_usingNameServer_(
            '} . $name . q{', undef, NSMessagePortNameServer->sharedInstance);
        my $o = $connection->rootProxy;
    } . $uses . q{
        print "count ", $o->count, " first ", KelPerl::pl($o->objectAtIndex_(0)), "\n";
    });
    kill 'TERM', $pid;
    close $server;
    is($status + $signal, 0, 'perl lives') or diag $out;
    # The array behind the proxy is a Perl array to pl.
    like($out, qr/^<NSDistantObject:0x[0-9a-f]+>\|true\|same\|ARRAY\(0x[0-9a-f]+\)\|keys$/m,
         'the proxy prints, tests and compares');
    like($out, qr/^count 1 first remote$/m, 'messages reach the other process');
};

SKIP: {
    skip 'perl without threads', 1 unless $Config{useithreads};
    subtest 'a thread copies no reference' => sub {
        my ($status, $signal, $out) = run_child(q{
            use threads;
            my $p = Fixture::new_probe();
            my $ref = object_at($p);
            my $seen = threads->create(sub { defined $$ref ? 'defined' : 'undef' })->join;
            my $inside = threads->create(sub { eval { KelPerl::nil(); 1 } ? 'ran' : $@ })->join;
            print "seen=$seen count=", Fixture::retain_count($p), " inside=$inside\n";
        });
        is($status + $signal, 0, 'the child ran') or diag $out;
        like($out, qr/seen=undef count=2 /, 'the copy is undef and nothing was released');
        like($out, qr/inside=KelPerl::nil: KelPerl is not loaded in this interpreter/, 'functions croak in a thread');
    };
}

subtest 'many objects wrapped and dropped out of order keep their integers' => sub {
    my @objects = map { NSObject->new } 1 .. 3000;
    my $array = NSMutableArray->new;
    $array->addObject_($_) for @objects;
    srand(7);
    my @order = sort { $a->[1] <=> $b->[1] } map { [$_, rand] } 0 .. $#objects;
    my %kept;
    for my $pair (@order) {
        my $i = $pair->[0];
        if ($i % 3) {
            undef $objects[$i];
        } else {
            $kept{$i} = \${ $objects[$i] };
        }
    }
    my $same = 0;
    for my $i (keys %kept) {
        my $again = $array->objectAtIndex_($i);
        $same++ if \$$again == $kept{$i} && $$again == ${ $kept{$i} };
    }
    is($same, scalar(keys %kept), 'each one still held is found with its own integer');
    my $fresh = 0;
    for my $i (grep { $_ % 3 } 0 .. $#objects) {
        my $again = $array->objectAtIndex_($i);
        $fresh++ if $again->isEqual_($array->objectAtIndex_($i));
    }
    is($fresh, 2000, 'and each one dropped gets a new one that names it');
};

done_testing;
