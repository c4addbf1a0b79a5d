# Message sending: method calls on objects and class names, the explicit
# functions, selector names, nil receivers, results, errors and the trace.
use strict;
use warnings;

# Compiled before the bridge is loaded: objects still reach it through AUTOLOAD.
sub early_length { $_[0]->length }

use Test::More;
use KelPerl;
use KelPerlTest;

package NSDate { sub perlSide { 'kept' } }
package main;

my $s = NSString->stringWithUTF8String_('hello');
is(ref $s, 'KelPerl::Object', 'a class method gives an object reference, not a Perl string');
my $length = $s->length;
ok(!ref $length && $length == 5, 'length gives a Perl integer');
is(early_length($s), 5, 'code compiled before use KelPerl sends through AUTOLOAD');
is(KelPerl::pl($s->description), 'hello', 'description of a string');
is(KelPerl::pl($KelPerl::interp->languageName), 'Perl', '$KelPerl::interp is this interpreter\'s object');

subtest 'an owned result keeps its retain: release, then the last reference frees it' => sub {
    my $before = Fixture::deallocs();
    my $o = KelPerlProbe->new;
    is(Fixture::retain_count(address_of($o)), 2, 'new (one) and the reference (one)');
    $o->release;
    is(Fixture::deallocs(), $before, 'alive while Perl holds it');
    undef $o;
    is(Fixture::deallocs(), $before + 1, 'freed once with the last reference');
};

like(eval { $s->Length; 1 } ? '' : $@, qr/^<\w+:0x[0-9a-f]+> does not respond to Length/,
     'Length goes through AUTOLOAD and fails with the core\'s message');

subtest 'nil receivers send nothing' => sub {
    my $nil = KelPerl::nil();
    my $r = $nil->length;
    is(ref $r, 'KelPerl::Object', 'nil gives nil');
    ok(KelPerl::object_is_bad($r) || !$$r, '... the nil object');
    $KelPerl::CONFIG{Perl_NilReturnNil} = 0;
    ok(!defined $nil->length, 'with Perl_NilReturnNil off, undef');
    $KelPerl::CONFIG{Perl_NilReturnNil} = 1;
};

subtest 'class-qualified sends' => sub {
    my $m = NSMutableString->stringWithUTF8String_('x');
    like(KelPerl::pl($m->NSObject::description), qr/^<\w+: 0x[0-9a-f]+>$/,
         'NSObject::description runs NSObject\'s');
    like(eval { KelPerlProbe->new->NSString::length; 1 } ? '' : $@,
         qr/^KelPerl::msg_send_super: receiver is not a kind of class NSString/, 'a receiver of another class');
    like(eval { $m->SUPER::length; 1 } ? '' : $@, qr/^KelPerl::msg_send_super: invoked outside method/,
         'SUPER outside a method');
    like(eval { $m->EX::length; 1 } ? '' : $@, qr/^KelPerl::msg_send_ex: invoked outside method/,
         'EX outside a method');
    like(eval { KelPerl::super()->length; 1 } ? '' : $@, qr/^KelPerl::msg_send_super: invoked outside method/,
         'the super object outside a method');
    like(eval { KelPerl::ex()->length; 1 } ? '' : $@, qr/^KelPerl::msg_send_ex: invoked outside method/,
         'the ex object outside a method');
};

subtest 'explicit sends' => sub {
    my $d = NSMutableDictionary->dictionary;
    my @r = KelPerl::msg_send($d, 'setObject:forKey:', 'v', 'k');
    is(scalar @r, 0, 'a void method gives an empty list');
    is(KelPerl::pl(KelPerl::msg_send($d, 'objectForKey:', 'k')), 'v', 'the selector as written');
    like(eval { KelPerl::msg_send($d, 'object_forKey_', 'k'); 1 } ? '' : $@,
         qr/does not respond to object_forKey_/, 'no mapping of an explicit selector');
    is(KelPerl::pl(KelPerl::msg_send_super($d, 'NSObject', 'description')) =~ /^</ ? 1 : 0, 1,
       'msg_send_super with a class name');
    like(eval { KelPerl::msg_send_super($d, undef, 'description'); 1 } ? '' : $@,
         qr/^KelPerl::msg_send_super: Nil class/, 'a nil class outside a method');
    for my $case (['KelPerl::msg_send', 1, 'receiver, msg, ...'],
                  ['KelPerl::msg_send_super', 2, 'receiver, class, ...'],
                  ['KelPerl::msg_send_ex', 3, 'receiver, class, exidx, ...']) {
        my ($name, $count, $usage) = @$case;
        no strict 'refs';
        like(eval { &$name(($d) x $count); 1 } ? '' : $@, qr/^Usage: \Q$name($usage)\E/, "$name usage");
    }
};

subtest 'selector names' => sub {
    my @warnings;
    local $SIG{__WARN__} = sub { push @warnings, $_[0] };
    my $a = NSMutableArray->array;
    $a->addObject_('x');
    $a->addObject('y');
    is(scalar @warnings, 0, 'a missing colon is added without a warning under the selector map');
    is($a->count, 2, 'both added');
    is(KelPerl::pl($a->objectAtIndex_(1)), 'y', 'objectAtIndex_');
    my $d = NSMutableDictionary->dictionary;
    $d->setObject_forKey_('v', 'k');
    is(KelPerl::pl($d->objectForKey_('k')), 'v', 'setObject_forKey_');
    eval { $a->set_value('x') };
    like($warnings[0] // '', qr/^missing colon \(i\.e\., '_'\) at the end of selector name/, 'set_value warns');
    like($@, qr/does not respond to set:value:/, '... and sends set:value:');
    @warnings = ();
    $KelPerl::CONFIG{Perl_SelectorMap} = 0;
    eval { $a->addObject('z') };
    $KelPerl::CONFIG{Perl_SelectorMap} = 1;
    like($warnings[0] // '', qr/^missing colon/, 'with the map off, the missing colon warns');
};

subtest 'errors' => sub {
    my $array = NSArray->array;
    like(eval { $array->objectAtIndex_(3); 1 } ? '' : $@, qr/^NSRangeException: /, 'name: reason');
    my $e = NSException->exceptionWithName_reason_userInfo_('ZNPerlException', 'plain reason', undef);
    like(eval { $e->raise; 1 } ? '' : $@, qr/^plain reason/, 'ZNPerlException: its reason alone');
    like(eval { KelPerl::msg_send(bless(\(my $x = 4096), 'KelPerl::Object'), 'length'); 1 } ? '' : $@,
         qr/^KelPerl::msg_send: Illegal id/, 'a bad receiver names the entry');
};

subtest 'a Perl package named like a class keeps its methods' => sub {
    is(NSDate->perlSide, 'kept', 'the package\'s method');
    is(ref(NSDate->date), 'KelPerl::Object', 'other names go to the class');
};

subtest 'AutoConvert off unwraps receivers only' => sub {
    $KelPerl::CONFIG{Perl_AutoConvert} = 0;
    my $ok = eval { KelPerl::msg_send('plain text', 'length'); 1 };
    my $error = $@;
    my $length = $s->length;
    $KelPerl::CONFIG{Perl_AutoConvert} = 1;
    like($ok ? '' : $error, qr/^KelPerl::msg_send: /, 'a Perl string is no receiver');
    is($length, 5, 'object references still are');
};

subtest 'the trace' => sub {
    my $pid = open(my $child, '-|') // die "fork: $!";
    if (!$pid) {
        open STDERR, '>&', \*STDOUT;
        exec $^X, (map { "-I$_" } @INC), '-MKelPerl', '-e',
            'my $s = NSString->stringWithUTF8String_("abc"); $s->length; KelPerl::msg_send($s, "foo")',
            '--', '-ZNTrace', '1';
        exit 127;
    }
    local $/;
    my $out = <$child>;
    like($out, qr/^\* \[\S+ length\]  --> \(0\) 3$/m, 'send and result') or diag $out;
    like($out, qr/^\* \[\S+ foo\]  --> \[ERROR\] \(1\) VOID$/m, 'a failed send') or diag $out;
};

subtest 'a string argument is read anew at every send' => sub {
    my $d = NSMutableDictionary->new;
    $d->setObject_forKey_('one', 'k1');
    $d->setObject_forKey_('two', 'k2');
    $d->setObject_forKey_('acute', "k\x{e9}");
    my $key = 'k1';
    my @got = map { KelPerl::pl($d->objectForKey_($key)) } 1 .. 3;
    is("@got", 'one one one', 'the same text, send after send');
    substr($key, 1, 1) = '2';
    is(KelPerl::pl($d->objectForKey_($key)), 'two', 'changed in place (same buffer and length)');
    my $bytes = "k\xc3\xa9";
    ok(KelPerl::nil($d->objectForKey_($bytes)), 'the bytes of a wide text without the UTF-8 flag are other text');
    utf8::decode($bytes);
    is(KelPerl::pl($d->objectForKey_($bytes)), 'acute', '... and the same text once decoded in place');
    my $long = 'x' x 100;
    $d->setObject_forKey_('long', $long);
    is(KelPerl::pl($d->objectForKey_($long)), 'long', 'a long text');
};

subtest 'an integer argument is read anew at every send, magic included' => sub {
    package KPSCounter {
        sub TIESCALAR { my $n = 0; bless \$n, shift }
        sub FETCH { ++${ $_[0] } }
    }
    tie my $tied, 'KPSCounter';
    my @got = map { NSNumber->numberWithInt_($tied)->intValue } 1 .. 3;
    is("@got", '1 2 3', 'a tied scalar is fetched at each send');
    my $plain = 7;
    my @array = map { NSNumber->numberWithInt_($plain++)->intValue } 1 .. 2;
    is("@array", '7 8', 'a plain one as it is now');
    is(NSNumber->numberWithUnsignedLongLong_(~0)->unsignedLongLongValue, ~0,
       'an unsigned one keeps its bits');
};

subtest 'strings kept by a container outlive the texts after them' => sub {
    my $d = NSMutableDictionary->new;
    $d->setObject_forKey_("v$_", "key$_") for 1 .. 300;
    my $found = grep { KelPerl::pl($d->objectForKey_("key$_")) eq "v$_" } 1 .. 300;
    is($found, 300, 'every key and value, read back after 300 other texts');
};

subtest 'an argument of a running send outlives texts its callback sends' => sub {
    KelPerl::class('KPSChurn', 'NSObject');
    KelPerl::extend('KPSChurn', {
        '-(id)churn:(id)text' => sub {
            my $d = NSMutableDictionary->new;
            $d->objectForKey_("other$_") for 1 .. 200;
            return KelPerl::pl($_[2]) . '!';
        },
    });
    my $c = KPSChurn->new;
    my @got = map { KelPerl::pl($c->performSelector_withObject_('churn:', 'outer')) } 1 .. 3;
    is("@got", 'outer! outer! outer!', 'the outer text, read after the callback');
    my $d = NSMutableDictionary->new;
    $d->setObject_forKey_('kept', 'outer');
    is(KelPerl::pl($d->objectForKey_('outer')), 'kept', 'and sent again');
};

subtest 'results of an object kept by a container' => sub {
    my $p = KelPerlProbe->new;
    $p->release; # new's own
    my $arr = KelPerl::obj([$p]);
    my $address = address_of($p);
    my $count = Fixture::retain_count($address);
    my $before = Fixture::deallocs();
    for (1 .. 50) { $arr->objectAtIndex_(0) }
    my $kept = $arr->objectAtIndex_(0);
    is($$kept, $address, 'the same object');
    is(Fixture::retain_count($address), $count, 'each dropped result let go of its retain');
    undef $kept;
    undef $p;
    is(Fixture::deallocs(), $before, 'alive while the array keeps it');
    undef $arr;
    NSObject->class; # the base pool, which may hold the array, empties after a send
    is(Fixture::deallocs(), $before + 1, 'freed once with the array');

    my $releases = 0;
    KelPerl::class('KPSCounted', 'NSObject');
    KelPerl::extend('KPSCounted', { '-(oneway void)release' => sub { $releases++; KelPerl::super->release } });
    my $c = KPSCounted->new;
    my $holder = KelPerl::obj([$c]);
    undef $c;
    $releases = 0;
    $holder->objectAtIndex_(0) for 1 .. 5;
    is($releases, 5, 'a Perl -release runs for each dropped result');
};

subtest 'dropped string and number results' => sub {
    my @numbers = map { NSNumber->numberWithInt_($_ + 1000000) } 1 .. 3;
    my $kept = $numbers[1];
    @numbers = ();
    is(KelPerl::pl($kept), 1000002, 'a number another reference keeps');
    my $deallocs = 0;
    KelPerl::class('KPSString', 'NSString');
    KelPerl::extend('KPSString', { '-(void)dealloc' => sub { $deallocs++; KelPerl::super->dealloc } });
    my $s = KPSString->alloc->init;
    $s->release; # alloc's own
    undef $s;
    is($deallocs, 1, 'a string class with a Perl -dealloc runs it at the last reference');
};

subtest 'a class name sent to before and after its class is renamed' => sub {
    KelPerl::class('KPSBefore', 'NSObject');
    my $site = sub { KelPerl::pl(KPSBefore->description) };
    is($site->(), 'KPSBefore', 'the class by its name, twice') for 1 .. 2;
    KelPerl::class_rename('KPSBefore', 'KPSAfter');
    ok(!eval { $site->(); 1 }, 'then the old name names no class');
    KelPerl::class('KPSBefore', 'NSObject');
    is($site->(), 'KPSBefore', 'and a new class of that name is found');
    isnt(address_of(KelPerl::obj(KelPerl::class('KPSBefore'))), address_of(KelPerl::obj(KelPerl::class('KPSAfter'))),
         '... which is not the renamed one');
};

subtest 'a method replaced between two sends from one call site' => sub {
    KelPerl::class('KPSReplaced', 'NSObject');
    my $o = KPSReplaced->new;
    my $site = sub { $o->hash };
    my $compiled = $site->();
    is($site->(), $compiled, 'the compiled method, twice');
    KelPerl::extend('KPSReplaced', { '-(unsigned long)hash' => sub { 7 } });
    is($site->(), 7, 'then the Perl method');
};

done_testing;
