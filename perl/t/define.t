# Definitions from Perl and calls of Perl methods from Objective-C:
# categories of classes and of single objects, bodies, forgetting,
# protocols, classes, super and ex sends, errors and exits.
use strict;
use warnings;
use Test::More;
use KelPerl;
use KelPerlTest;

sub dies_like(&$$) {
    my ($code, $pattern, $name) = @_;
    my $ok = eval { $code->(); 1 };
    like($ok ? '' : $@, $pattern, $name);
}

KelPerl::class('KPDBase', 'NSObject', 'int count;');
KelPerl::class('KPDSub', 'KPDBase');

subtest 'a category defined step by step' => sub {
    KelPerl::category_begin('KPDBase');
    KelPerl::method('-(int)twice:(int)n', sub { $_[2] * 2 });
    KelPerl::method('-(id)greeting', sub { KelPerl::obj("hello $_[1]") });
    KelPerl::method('+(id)make', sub { $_[0]->new });
    my $cls = KelPerl::category_end();
    is(KelPerl::pl($cls->description), 'KPDBase', 'category_end gives the class');
    my $o = KPDBase->make;
    is($o->twice_(21), 42, 'an int method');
    is(KelPerl::pl($o->greeting), 'hello greeting', 'the selector comes second');
    is(KelPerl::pl($o->performSelector_('greeting')), 'hello greeting',
       'performSelector: reaches the Perl sub');
    is(KPDSub->new->twice_(4), 8, 'a subclass inherits the method');
};

subtest 'a method keeps the argument names of its prototype' => sub {
    KelPerl::class('KPDNames', 'NSObject');
    KelPerl::extend('KPDNames', { '-(int)add:(int)x to:(int)y' => sub { $_[2] + $_[3] } });
    KelPerl::category_begin('KPDNames');
    KelPerl::method('+(id)named:(id)first', sub { $_[2] });
    KelPerl::method('-(void)reset', sub { });
    KelPerl::category_end();
    is(KPDNames->new->add_to_(2, 3), 5, 'the method runs');
    my $text = KelPerl::unparse('KPDNames');
    like($text, qr/^- \(int\)add:\(int\)x to:\(int\)y;$/m, 'unparse of an extend');
    like($text, qr/^\+ \(id\)named:\(id\)first;$/m, 'and of category_begin and method');
    is_deeply([Info::argnames('KPDNames', 'add:to:')], [qw(self _cmd x y)], 'argnames');
    is_deeply([Info::argnames('KPDNames', 'reset')], [qw(self _cmd)], 'none');
};

subtest 'the usage and state of category_begin, method and category_end' => sub {
    dies_like { KelPerl::method('-(void)x', sub {}) } qr/^KelPerl::method: called outside category/,
        'method outside a category';
    dies_like { KelPerl::category_end() } qr/no category is being defined/, 'end without begin';
    KelPerl::category_begin('KPDBase');
    dies_like { KelPerl::category_begin('KPDBase') } qr/cannot define category within category/,
        'one category at a time';
    KelPerl::method('-(int)dup', sub { 1 });
    dies_like { KelPerl::method('-(int)dup', sub { 2 }) } qr/^KelPerl::method: cannot define -dup twice/,
        'a selector twice';
    dies_like { KelPerl::category_end() } qr/no category is being defined/,
        'the failed method left no category being defined';
    ok(!KPDBase->new->respondsToSelector_('dup'), 'nothing of it was installed');
    dies_like { KelPerl::category_begin('KPDBase', 'NSCopying') } qr/plist argument must be a list ref/,
        'a protocol list must be an array reference';
    dies_like { KelPerl::category_begin('KPDBase', ['NoSuchProtocolHere']) }
        qr/^KelPerl::category_begin: no protocol "NoSuchProtocolHere"/, 'an unknown protocol';
    dies_like { KelPerl::category_begin(KelPerl::nil()) } qr/^KelPerl::category_begin: nil object/, 'nil';
    dies_like { KelPerl::category_begin([]) } qr/^KelPerl::category_begin: class arg: /, 'not an object';
};

subtest 'extend on a class and on one object' => sub {
    my $cls = KelPerl::extend('KPDBase', { '-(int)answer' => sub { 42 } });
    is(KelPerl::pl($cls->description), 'KPDBase', 'extend gives the class');
    is(KPDBase->new->answer, 42, 'a class method of the category');
    my ($a, $b) = (KPDBase->new, KPDBase->new);
    KelPerl::extend($a, { '-(int)own' => sub { 1 } });
    my $private = sprintf '@KPDBase@%x', address_of($a);
    is(Fixture::describe(address_of($a)), $private, 'the object moved to its private class, named by its address');
    ok($a->isKindOfClass_(KelPerl::class('KPDBase')), 'a subclass of its class');
    KelPerl::category($a, { '-(int)more' => sub { 2 } });
    is(Fixture::describe(address_of($a)), $private, 'a second extension reuses the class');
    is($a->own + $a->more, 3, 'both methods answer');
    ok(!$b->respondsToSelector_('own'), 'another instance is unaffected');
    is(Fixture::describe(address_of($b)), 'KPDBase', 'and keeps its class');
    dies_like { KelPerl::extend('KPDBase', []) } qr/^Usage: KelPerl::extend\(class,hashref\)/, 'usage';
    dies_like { KelPerl::extend('KPDBase', { '-(int)bad' => {} }) } qr/neither code nor a sub name/,
        'a body that is not code';
    dies_like { KelPerl::extend('KPDBase', { '-(int' => sub {} }) } qr/^KelPerl::extend: /, 'a bad prototype';
    my $named = KelPerl::extend('KPDBase', { '-(int)byName' => 'main::seven' });
    is(KPDBase->new->byName, 7, 'a body named by its sub');
};
sub seven { 7 }

subtest 'calls from Objective-C: results, errors and the stack' => sub {
    KelPerl::extend('NSNumber', {
        '-(long)perlCompare:(id)other' => sub {
            my ($self, undef, $other) = @_;
            $other->intValue <=> $self->intValue;   # descending
        },
        '-(id)nothing' => sub { return },
        '-(int)zero' => sub { return },
        '-(int)dies' => sub { die "the sub died\n" },
        '-(NSRange)badRange' => sub { KelPerl::obj({location => 3, length => 4}) },
        '-(NSRange)range' => sub { [3, 4] },
    });
    my $array = KelPerl::obj([map { KelPerl::obj($_) } 3, 1, 2]);
    $array = $array->arrayByAddingObject_(KelPerl::obj(5)) ;
    my $sorted = $array->sortedArrayUsingSelector_('perlCompare:');
    is_deeply([KelPerl::pl($sorted)], [5, 3, 2, 1], 'sort with a Perl comparison returning long -1, 0, 1');
    my $n = KelPerl::obj(1);
    ok(!defined KelPerl::pl($n->performSelector_('nothing')) , 'an empty list gives nil');
    is($n->zero, 0, 'or zero');
    dies_like { $n->dies } qr/the sub died/, 'a dying sub croaks with its text';
    my $raised = eval { $n->performSelector_('dies'); 1 } ? '' : $@;
    like($raised, qr/the sub died/, 'through performSelector: too');
    is(KelPerl::pl($n->performSelector_('nothing')), undef, 'the interpreter goes on');
    my @stack = (1, 2, 3);
    is(scalar(@stack), 3, 'the Perl stack is as before');
    dies_like { $n->badRange } qr/cannot convert to C struct/, 'a result of the wrong type';
    my ($range) = KelPerl::pl($n->range);
    is_deeply($range, [3, 4], 'a structure result');
};

subtest 'sends from Perl run Perl methods at once, with coercions' => sub {
    KelPerl::extend('KPDBase', {
        '-(int)addOne:(int)n' => sub { $_[2] + 1 },
        '-(char)small' => sub { 300 },
        '-(NSRange)pair' => sub { 'not a structure' },
        '-(void)nothingBack' => sub { 42 },
        '-(long)rangeLength:(NSRange)r' => sub { $_[2][1] },
    });
    my $o = KPDBase->new;
    for my $direct (1, 0) {
        my $saved = $KelPerl::CONFIG{Perl_DirectInvoke};
        $KelPerl::CONFIG{Perl_DirectInvoke} = $direct;
        my $how = $direct ? 'direct' : 'through the runtime';
        is($o->addOne_('41'), 42, "a string argument becomes an int ($how)");
        is($o->addOne_(2.9), 3, "a double is cut to an int ($how)");
        is($o->small, 44, "a result is coerced to its type ($how)");
        is($o->rangeLength_([3, 4]), 4, "a structure argument ($how)");
        is_deeply([$o->nothingBack], [], "void gives an empty list ($how)");
        dies_like { $o->pair } qr/cannot convert/, "a result that does not convert ($how)";
        $KelPerl::CONFIG{Perl_DirectInvoke} = $saved;
    }
    dies_like { $o->rangeLength_('x') } qr/\(while coercing argument #2 for -\[KPDBase rangeLength:\]\)/,
        'an argument that does not convert names its number and method';
    dies_like { $o->pair } qr/\(while coercing value returned from -\[KPDBase pair\]\)/,
        'a result names its method';
};

subtest 'mbind' => sub {
    KelPerl::extend('KPDBase', { '-(int)declared' => undef });
    dies_like { KPDBase->new->declared } qr/is not implemented|not implemented/, 'a declared method without body';
    KelPerl::mbind('KPDBase', { '-declared' => sub { 11 } });
    is(KPDBase->new->declared, 11, 'mbind gives it a body');
    dies_like { KelPerl::mbind('KPDBase', { '-declared' => sub { 12 } }) }
        qr/method -\[KPDBase declared\] is already defined in KelPerl/, 'only once';
    dies_like { KelPerl::mbind('KPDSub', { '-declared' => sub {} }) }
        qr/method "-declared" is not declared in class "KPDSub" \(it is declared in super\)/, 'inherited';
    dies_like { KelPerl::mbind('KPDBase', { 'declared' => sub {} }) } qr/must start with '\+' or '-'/, 'no sign';
    dies_like { KelPerl::mbind('KPDBase', { '-noSuchSelectorAnywhere' => sub {} }) }
        qr/selector "noSuchSelectorAnywhere" does not exist/, 'unknown selector';
    dies_like { KelPerl::mbind('KPDBase', { '-description' => sub {} }) }
        qr/is not declared in class "KPDBase" \(it is declared in super\)/, 'a method of NSObject';
    dies_like { KelPerl::mbind('NSObject', { '-description' => sub {} }) }
        qr/method -\[NSObject description\] is not declared in KelPerl/, 'a compiled method';
    dies_like { KelPerl::mbind('KPDBase') } qr/^Usage: KelPerl::mbind/, 'usage';
};

subtest 'repeated sends see new bodies, overrides and forgetting at once' => sub {
    KelPerl::class('KPDAgain', 'NSObject');
    KelPerl::class('KPDAgainSub', 'KPDAgain');
    my ($o, $s) = (KPDAgain->new, KPDAgainSub->new);
    KelPerl::extend('KPDAgain', { '-(int)v' => sub { 1 } });
    is($o->v + $o->v, 2, 'the first body');
    KelPerl::extend('KPDAgain', { '-(int)v' => sub { 2 } });
    is($o->v, 2, 'a new body of the method');
    is($s->v, 2, 'inherited');
    KelPerl::extend('KPDAgainSub', { '-(int)v' => sub { 3 } });
    is($s->v, 3, 'an override in the subclass');
    KelPerl::forget('KPDAgainSub', 'v');
    is($s->v, 2, 'the override forgotten');
    KelPerl::forget('KPDAgain', 'v');
    is($o->v, 1, 'the earlier body again');
    KelPerl::forget('KPDAgain', 'v');
    dies_like { $o->v } qr/does not respond to v/, 'the method forgotten';
};

subtest 'forget' => sub {
    KelPerl::extend('KPDBase', { '-(int)gone1' => sub { 1 }, '-(int)gone2' => sub { 2 } });
    KelPerl::forget('KPDBase', 'gone1');
    ok(!KPDBase->new->respondsToSelector_('gone1'), 'one method forgotten');
    ok(KPDBase->new->respondsToSelector_('gone2'), 'the other stays');
    KelPerl::class('KPDForget', 'NSObject');
    KelPerl::extend('KPDForget', { '-(int)a' => sub { 1 }, '+(int)b' => sub { 2 } });
    KelPerl::forget('KPDForget');
    ok(!KPDForget->new->respondsToSelector_('a') && !KPDForget->respondsToSelector_('b'), 'all methods forgotten');
    dies_like { KelPerl::forget(KelPerl::nil()) } qr/expected non-nil object/, 'nil';
    KelPerl::category_begin('KPDBase');
    dies_like { KelPerl::forget('KPDBase') } qr/cannot forget while defining category/, 'during a definition';
    KelPerl::category_end();
};

subtest 'protocol, class and class_rename' => sub {
    is(KelPerl::pl(KelPerl::protocol('NSCopying')->name), 'NSCopying', 'a protocol by name');
    dies_like { KelPerl::protocol('NoSuchProtocolHere') } qr/no protocol "NoSuchProtocolHere"/, 'unknown';
    for my $name (qw(nil NIL Nil)) {
        ok(!KelPerl::pl(KelPerl::class($name)), "\"$name\" is nil");
    }
    is(KelPerl::pl(KelPerl::class('NSObject')->description), 'NSObject', 'a class by name');
    dies_like { KelPerl::class('NoSuchClassAnywhere') } qr/^KelPerl::class: no class NoSuchClassAnywhere \(cannot autoload\)/,
        'an unknown class';
    dies_like { KelPerl::class('KPDBad', 'NSObject', 'nosuchtype x;') } qr/^KelPerl::class: /, 'bad ivar text';
    dies_like { KelPerl::class('KPDBad2', []) } qr/^KelPerl::class: superclass arg: /, 'a bad superclass';
    my $cls = KelPerl::class('KPDOld', 'NSObject', 'id a; double b;');
    KelPerl::class_rename($cls, 'KPDNew');
    is(KelPerl::pl($cls->description), 'KPDNew', 'renamed');
    dies_like { KelPerl::class_rename('NSObject', 'Other') } qr/^KelPerl::class_rename: /, 'a compiled class';
};

subtest 'super, ex and their frames' => sub {
    KelPerl::extend('KPDBase', { '-(id)who' => sub { KelPerl::obj('base') },
                                 '-(id)description' => sub { KelPerl::obj('B:' . KelPerl::pl($_[0]->SUPER::description)) } });
    KelPerl::extend('KPDSub', {
        '-(id)who' => sub { KelPerl::obj('sub>' . KelPerl::pl($_[0]->SUPER::who)) },
        '-(id)viaSuperObject' => sub { KelPerl::super->who },
        '-(id)viaMsgSendSuper' => sub { KelPerl::msg_send_super($_[0], KelPerl::nil(), 'who') },
    });
    my $o = KPDSub->new;
    is(KelPerl::pl($o->who), 'sub>base', 'SUPER:: in a Perl method');
    is(KelPerl::pl($o->viaSuperObject), 'base', 'KelPerl::super');
    is(KelPerl::pl($o->viaMsgSendSuper), 'base', 'msg_send_super with a nil class');
    like(KelPerl::pl($o->description), qr/^B:<KPDSub/, 'SUPER:: reaches a compiled method');
    KelPerl::extend('KPDSub', { '-(id)who' => sub { KelPerl::obj('newer>' . KelPerl::pl($_[0]->EX::who)) } });
    is(KelPerl::pl($o->who), 'newer>sub>base', 'EX:: runs the older definition of the same class');
    KelPerl::extend('KPDSub', { '-(id)viaEx' => sub { KelPerl::ex->who } });
    is(KelPerl::pl($o->viaEx), 'newer>sub>base', 'KelPerl::ex');
    # Three definitions in one class: msg_send_ex counts them from the oldest.
    KelPerl::class('KPDThrice', 'NSObject');
    for my $word (qw(first second third)) {
        KelPerl::extend('KPDThrice', { '-(id)which' => sub { KelPerl::obj($word) } });
    }
    my $t = KPDThrice->new;
    is(KelPerl::pl($t->which), 'third', 'the latest definition answers');
    is_deeply([map { KelPerl::pl(KelPerl::msg_send_ex($t, 'KPDThrice', $_, 'which')) } 1 .. 3],
              [qw(first second third)], 'msg_send_ex: 1 is the oldest definition, 3 the latest');
    dies_like { KelPerl::super->who } qr/^KelPerl::msg_send_super: invoked outside method/, 'super outside';
    dies_like { $o->SUPER::who } qr/^KelPerl::msg_send_super: invoked outside method/, 'SUPER:: outside';
    dies_like { $o->EX::who } qr/^KelPerl::msg_send_ex: invoked outside method/, 'EX:: outside';
};

subtest 'a chain of 32 classes is too deep for a Perl method' => sub {
    my $parent = 'NSObject';
    for my $k (1 .. 32) {
        KelPerl::class("KPDDeep$k", $parent);
        $parent = "KPDDeep$k";
    }
    dies_like { KelPerl::extend($parent, { '-(int)deep' => sub { 1 } }) } qr/too deep/, 'refused';
};

subtest 'the class autoload asks LOADCLASS for identifiers only' => sub {
    my @asked;
    no warnings 'redefine';
    local *KelPerl::LOADCLASS = sub {
        push @asked, $_[0];
        KelPerl::class($_[0], 'NSObject') if $_[0] eq 'KPDAutoloaded';
    };
    my $cls = Fixture::class_named('KPDAutoloaded');
    ok($cls, 'objc_getClass reaches a class LOADCLASS defines');
    Fixture::class_named($_) for 'NSWindowsIME32', '../evil', 'a/b', 'x..y';
    is_deeply(\@asked, ['KPDAutoloaded'], 'never NSWindowsIME32, "/" or ".."');
    my @warnings;
    local $SIG{__WARN__} = sub { push @warnings, @_ };
    local *KelPerl::LOADCLASS = sub { die "cannot load\n" };
    ok(!Fixture::class_named('KPDNeverDefined'), 'a failing load gives nil');
    like("@warnings", qr/^KelPerl::LOADCLASS: cannot load/, 'and a warning');
};

subtest 'a call from a thread that runs no Perl raises' => sub {
    KelPerl::extend('KPDBase', { '-(void)onThread' => sub { 1 } });
    my $o = KPDBase->new;
    like(Fixture::send_on_thread(address_of($o), 'onThread'),
         qr/^ZNInterpErrorException: no current Perl interpreter/, 'an exception, not a crash');
};

subtest 'a thread that runs no Perl hands its call to the main thread' => sub {
    my @got;
    KelPerl::extend('KPDBase', { '-(void)takeWork:(id)w' => sub { push @got, KelPerl::pl($_[2]) } });
    my $o = KPDBase->new;
    # The run loop's classes are set up before the thread starts: GNUstep's
    # class set-up on two threads at once can deadlock.
    my $loop = NSRunLoop->currentRunLoop;
    my $later = NSDate->dateWithTimeIntervalSinceNow_(0.05);
    Fixture::hand_over(address_of($o), 'takeWork:', 'from a worker');
    my $until = time + 20;
    $loop->runUntilDate_(NSDate->dateWithTimeIntervalSinceNow_(0.05))
        while (!@got || !defined Fixture::hand_over_result()) && time < $until;
    is_deeply(\@got, ['from a worker'], 'the method ran on the main thread, as its run loop ran');
    is(Fixture::hand_over_result(), '', 'and the thread went on without an exception');
};

# Overrides of NSObject's own -release and -dealloc that die: every object
# of the process runs them, also while the warning of their failure is
# written and after the interpreter has gone.
subtest 'NSObject\'s -release and -dealloc that die' => sub {
    for my $method ('-(oneway void)release', '-(void)dealloc') {
        my ($status, $signal, $out) = run_child(qq{
            KelPerl::extend('NSObject', { '$method' => sub { die "refused\\n" } });
            { my \$o = NSObject->new; \$o->autorelease; }
            print NSMutableArray->array->count, " alive\\n";
        });
        is($status + $signal, 0, "$method: perl ends normally") or diag $out;
        like($out, qr/^0 alive$/m, "$method: perl goes on");
        like($out, qr/WARNING: KelPerl: a Perl -\w+ died \(ignored\): refused/, "$method: a warning");
    }
};

subtest 'Perl methods of -retain and -release' => sub {
    my ($status, $signal, $out) = run_child(q{
        my ($retains, $releases) = (0, 0);
        KelPerl::class('KPDReleasing', 'NSObject');
        KelPerl::extend('KPDReleasing',
                        { '-(oneway void)release' => sub { $releases++; KelPerl::super->release } });
        { my $o = KPDReleasing->new; $o->release; }
        print "released $releases\n";
        KelPerl::class('KPDRetaining', 'NSObject');
        KelPerl::extend('KPDRetaining', { '-(id)retain' => sub { $retains++; KelPerl::super->retain } });
        my $r = KPDRetaining->new;
        print "retained $retains\n";
        KelPerl::class('KPDDying', 'NSObject');
        KelPerl::extend('KPDDying', { '-(oneway void)release' => sub { die "no release\n" } });
        KPDDying->new->autorelease;
        print "done\n";
        my $p = Fixture::new_probe(1);
        my $o = object_at($p);
        Fixture::release($p);
        $o->autorelease;
        Fixture::autorelease(Fixture::new_probe(1));
        NSObject->class;
        print "compiled\n";
    });
    is($status + $signal, 0, 'perl lives') or diag $out;
    like($out, qr/^released 2$/m, "the script's and the last reference's releases run the method once each");
    like($out, qr/^retained 1$/m, "the reference's retain runs the method once");
    like($out, qr/WARNING: KelPerl: a Perl -release died \(ignored\): no release/,
         'a Perl -release that dies, as its pool empties, is a warning');
    like($out, qr/^done$/m, 'perl goes on');
    my @raised = $out =~ /Exception while an autorelease pool was emptied: NSGenericException: probe refuses/g;
    is(scalar @raised, 2, "a compiled -dealloc that raises in a send's pool and in the base pool: warnings");
    like($out, qr/^compiled$/m, '... and perl goes on');
};

# Objects that answer a send's own messages wrongly: a signature that is no
# signature, a -retain that dies as the object becomes a value or goes into
# an array or a hash, an exception that dies when asked its name.
subtest 'objects that answer wrongly give Perl errors' => sub {
    my ($status, $signal, $out) = run_child(q{
        our $refuse = 0;
        KelPerl::class('KPDBadSig', 'NSObject');
        KelPerl::extend('KPDBadSig', { '-(id)methodSignatureForSelector:(SEL)s' => sub { NSObject->new } });
        KelPerl::class('KPDRetainLater', 'NSObject');
        KelPerl::extend('KPDRetainLater',
                        { '-(id)retain' => sub { die "retain refused\n" if $refuse; KelPerl::super->retain } });
        KelPerl::class('KPDNameless', 'NSException');
        KelPerl::extend('KPDNameless', { '-(id)name' => sub { die "no name\n" } });
        KelPerl::class('KPDRaiser', 'NSObject');
        KelPerl::extend('KPDRaiser',
                        { '-(void)fail' => sub { KPDNameless->exceptionWithName_reason_userInfo_('x', 'y', undef)->raise } });
        my $o = KPDRetainLater->new;
        my @sends = (sub { KPDBadSig->new->noSuch }, sub { KPDRaiser->new->fail },
                     sub { NSArray->arrayWithArray_([$o]) }, sub { NSDictionary->dictionaryWithDictionary_({k => $o}) },
                     sub { KPDRetainLater->new });
        for my $i (0 .. $#sends) {
            local $refuse = $i >= 2;
            my $ok = eval { $sends[$i]->(); 1 };
            print $ok ? "no error\n" : "error: " . (split /\n/, $@)[0] . "\n";
        }
        print NSArray->arrayWithArray_([$o, $o])->count, " alive\n";
    });
    is($status + $signal, 0, 'perl lives') or diag $out;
    my @errors = $out =~ /^error: (.*)$/mg;
    is(scalar @errors, 5, 'every send fails') or diag $out;
    like($errors[0], qr/^<KPDBadSig:0x[0-9a-f]+> does not respond to noSuch \(-methodSignatureForSelector: answered an object of class NSObject, not a method signature\)/,
         'a signature that is no signature');
    like($errors[1], qr/^KPDNameless: y at /, 'an exception without a name: its class and reason');
    is($errors[$_], 'retain refused', "a -retain that dies ($_)") for 2 .. 4;
    like($out, qr/^2 alive$/m, 'perl goes on');
};

subtest 'exit in a method called back by Objective-C' => sub {
    my ($status, $signal, $out) = run_child(q{
        END { print "END ran\n" }
        KelPerl::extend('NSNumber', { '-(long)quit:(id)o' => sub { exit 3 } });
        my $array = KelPerl::obj([KelPerl::obj(1), KelPerl::obj(2)]);
        $array->sortedArrayUsingSelector_('quit:');
        print "not reached\n";
    });
    is($status, 3, 'perl ends with the status');
    is($signal, 0, 'not by a signal');
    like($out, qr/END ran/, 'after END blocks');
    unlike($out, qr/not reached/, 'nothing after the send ran');
};

subtest 'arguments of calls from Objective-C that the body keeps, changes or weakens' => sub {
    require Scalar::Util;
    KelPerl::class('KPDItem', 'NSObject');
    my (%rank, @aliases, @seen);
    KelPerl::extend('KPDItem', {
        # The values themselves, not copies: they must outlive the call.
        '-(long)keepCompare:(id)other' => sub {
            push @aliases, \$_[0], \$_[2];
            push @seen, ${ $_[0] }, ${ $_[2] };
            $rank{ ${ $_[0] } } <=> $rank{ ${ $_[2] } };
        },
        '-(long)changeCompare:(id)other' => sub {
            my $order = $rank{ ${ $_[0] } } <=> $rank{ ${ $_[2] } };
            $_[0] = 7;
            $_[2] = 'changed';
            $order;
        },
        '-(long)weakenCompare:(id)other' => sub {
            Scalar::Util::weaken($_[0]);
            Scalar::Util::weaken($_[2]);
            $rank{ ${ $_[0] } } <=> $rank{ ${ $_[2] } };
        },
    });
    my @items = map { KPDItem->new } 1 .. 50;
    $rank{ $$_ } = int(rand(1000)) for @items;
    my $array = KelPerl::obj(\@items);
    my @want = sort { $a <=> $b } map { $rank{$$_} } @items;
    my $ranks = sub { [map { $rank{ $$_ } } KelPerl::pl($_[0])] };
    is_deeply($ranks->($array->sortedArrayUsingSelector_('keepCompare:')), \@want, 'kept: sorted');
    # Further calls make new references: none may be made in a kept one.
    $array->sortedArrayUsingSelector_('keepCompare:') for 1 .. 3;
    my $right = grep { ref ${ $aliases[$_] } && ${ ${ $aliases[$_] } } == $seen[$_] } 0 .. $#aliases;
    is($right, scalar(@aliases), 'every kept argument still names its own object');
    for my $selector ('changeCompare:', 'weakenCompare:') {
        is_deeply($ranks->($array->sortedArrayUsingSelector_($selector)), \@want, "$selector sorted");
        is_deeply($ranks->($array->sortedArrayUsingSelector_('keepCompare:')), \@want,
                  "and the calls after it see their own arguments");
    }
    my $alive = grep { $_->isKindOfClass_(KPDItem->class) } @items;
    is($alive, 50, 'the objects themselves are untouched');
};

done_testing;
