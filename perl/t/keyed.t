# Keyed and instance-variable access: hash and array dereferences of object
# references, accessors, Foundation containers, key-value coding, ivars.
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

subtest 'Foundation arrays' => sub {
    my $a = NSMutableArray->array;
    $a->addObject_(KelPerl::obj($_)) for 10, 20, 30;
    is(KelPerl::pl($a->{1}), 20, 'an element by index');
    {
        no warnings 'numeric';
        is(KelPerl::pl($a->{first}), 10, 'a key that is not a number reads index 0');
    }
    $a->{3} = KelPerl::obj(40);
    is($a->count, 4, 'a store at the count appends');
    $a->{0} = KelPerl::obj(5);
    is(KelPerl::pl($a->objectAtIndex_(0)), 5, 'a store replaces');
    is_deeply([keys %$a], [0, 1, 2, 3], 'keys are the indexes');
    ok(exists $a->{3} && !exists $a->{4}, 'exists');
    delete $a->{0};
    is($a->count, 3, 'delete removes the element');
    is(scalar(@$a), 3, 'an array dereference has the count');
    is(KelPerl::pl($a->[1]), 30, 'and its elements');
    my $empty = NSArray->array;
    is_deeply([keys %$empty], [], 'an empty array has no keys');
    my $fixed = NSArray->arrayWithObject_(KelPerl::obj(1));
    dies_like { $fixed->{0} = 2 } qr/^KelPerl::Object::STORE: NSArray is not mutable/, 'immutable store';
    dies_like { my $x = $fixed->{5} } qr/^KelPerl::Object::FETCH: NSRangeException: /,
        'an index out of range croaks with the exception';
};

subtest 'Foundation dictionaries' => sub {
    my $d = NSMutableDictionary->dictionary;
    $d->{alpha} = KelPerl::obj(1);
    $d->{beta} = 'two';
    is(KelPerl::pl($d->{alpha}), 1, 'a value by key');
    is(KelPerl::pl($d->objectForKey_('beta')), 'two', 'a store sets the key');
    is_deeply([sort keys %$d], ['alpha', 'beta'], 'keys');
    ok(exists $d->{alpha} && !exists $d->{gamma}, 'exists');
    delete $d->{alpha};
    is_deeply([keys %$d], ['beta'], 'delete');
    my $fixed = NSDictionary->dictionaryWithObject_forKey_(KelPerl::obj(1), 'k');
    dies_like { delete $fixed->{k} } qr/^KelPerl::Object::DELETE: NSDictionary is not mutable/,
        'deleting from an immutable dictionary';
    dies_like { $fixed->{k} = 1 } qr/^KelPerl::Object::STORE: NSDictionary is not mutable/,
        'storing into one';
};

subtest 'each over an object keeps its place' => sub {
    my $d = KelPerl::obj({ a => 1, b => 2, c => 3 });
    my ($n, %seen) = (0);
    while (my ($k, $v) = each %$d) {
        $seen{$k} = KelPerl::pl($v);
        last if ++$n > 10;
    }
    is_deeply(\%seen, { a => 1, b => 2, c => 3 }, 'a dictionary: each key once, then the end');
    my $a = KelPerl::obj([10, 20]);
    my @pairs;
    while (my ($i, $v) = each @$a) {
        push @pairs, "$i=" . KelPerl::pl($v);
        last if @pairs > 10;
    }
    is_deeply(\@pairs, ['0=10', '1=20'], 'an array likewise');
    is(\%$d, \%$d, 'one hash per object');
    my $p = Fixture::new_probe(0);
    my $probe = object_at($p);
    Fixture::release($p);
    my @keys = keys %$probe;
    my $before = Fixture::deallocs();
    undef $probe;
    is(Fixture::deallocs(), $before + 1, 'the hash does not keep its object');
    my $held = do { my $o = KelPerl::obj({ k => 1 }); \%$o };
    ok(!eval { my @k = keys %$held; 1 }, "a hash kept past its object's last reference");
    like($@, qr/on an undefined value/, '... croaks');
};

KelPerl::class('KPKPlain', 'NSObject', 'int count; id name; double ratio;');

subtest 'key-value coding and instance variables' => sub {
    my $o = KPKPlain->new;
    $o->{count} = 7;
    is(KelPerl::pl($o->{count}), 7, 'key-value coding reaches an ivar');
    is(KelPerl::ivar_get($o, 'count'), 7, 'ivar_get reads it');
    KelPerl::ivar_set($o, 'ratio', 2.5);
    is(KelPerl::iget($o, 'ratio'), 2.5, 'ivar_set and iget of a double');
    KelPerl::iset($o, 'name', KelPerl::obj('x'));
    is(KelPerl::pl(KelPerl::ivar_get($o, 'name')), 'x', 'an object ivar');
    is((keys %$o)[0], 'isa', 'keys of a plain object start with isa');
    ok(grep({ $_ eq 'ratio' } keys %$o), 'and list its ivars');
    ok(exists $o->{count} && !exists $o->{nothing}, 'exists names the ivars');
    dies_like { KelPerl::ivar_get($o, 'nothing') } qr/^KelPerl::ivar_get: no ivar "nothing"/, 'no ivar';
    dies_like { KelPerl::ivar_set(KelPerl::class('KPKPlain'), 'count', 1) }
        qr/^KelPerl::ivar_set: refusing to modify class vars/, 'class variables';
    dies_like { my $x = $o->{nothing} } qr/^KelPerl::Object::FETCH: NSUnknownKeyException: /,
        'an exception in a getter croaks with its name and reason';
    dies_like { delete $o->{count} } qr/^KelPerl::Object::DELETE: cannot delete ivar/, 'delete of an ivar';
    dies_like { KelPerl::ivar_get($o) } qr/^Usage: KelPerl::ivar_get\(obj,ivar\)/, 'usage';
};

subtest 'accessor methods with PerlifyMethod' => sub {
    KelPerl::extend('KPKPlain', {
        '-(void)setTitle:(id)t' => sub { KelPerl::ivar_set($_[0], 'name', $_[2]) },
        '-(id)title' => sub { KelPerl::obj('T:' . KelPerl::pl(KelPerl::ivar_get($_[0], 'name'))) },
    });
    my $saved = $KelPerl::CONFIG{Perl_PerlifyMethod};
    $KelPerl::CONFIG{Perl_PerlifyMethod} = 1;
    my $o = KPKPlain->new;
    $o->{title} = 'hello';
    is(KelPerl::pl(KelPerl::ivar_get($o, 'name')), 'hello', 'storing title calls setTitle:');
    is(KelPerl::pl($o->{title}), 'T:hello', 'fetching title calls title');
    $KelPerl::CONFIG{Perl_PerlifyMethod} = $saved;
};

subtest 'extra variables' => sub {
    my $o = NSObject->new;
    KelPerl::xset($o, 'note', KelPerl::obj('kept'));
    is(KelPerl::xget($o, 'note'), 'kept', 'xset and xget');
    KelPerl::xset($o, 'empty', undef);
    ok(!KelPerl::pl(KelPerl::xget($o, 'empty')), 'nil is kept as nil');
    dies_like { KelPerl::xget($o, 'missing') } qr/^KelPerl::xget: object .* has no key "missing"/, 'missing';
    dies_like { KelPerl::xset($o, 'a b', 1) } qr/bad xvar name "a b"/, 'a bad name';
    dies_like { KelPerl::xget(KelPerl::nil(), 'x') } qr/nil object/, 'nil';
    my $saved = $KelPerl::CONFIG{Perl_PerlifyXVar};
    my $hash = $KelPerl::CONFIG{Perl_PerlifyHash};
    $KelPerl::CONFIG{Perl_PerlifyXVar} = 1;
    $KelPerl::CONFIG{Perl_PerlifyHash} = 0;
    $o->{extra} = KelPerl::obj(5);
    is(KelPerl::pl($o->{extra}), 5, 'a tied key without an ivar is an extra variable');
    $KelPerl::CONFIG{Perl_PerlifyXVar} = $saved;
    $KelPerl::CONFIG{Perl_PerlifyHash} = $hash;
};

subtest 'nil and odd receivers' => sub {
    my $nil = KelPerl::nil();
    ok(!KelPerl::pl($nil->{x}), 'a key of nil is nil');
    dies_like { KelPerl::Object::FETCH([], 'x') } qr/^KelPerl::Object::FETCH: /, 'not an object';
    dies_like { KelPerl::Object::STORE(NSObject->new, 'x') } qr/^Usage: KelPerl::Object::STORE\(obj,ivar,val\)/,
        'usage';
    my $class = KelPerl::class('NSObject');
    my @keys = eval { keys %$class };
    pass('keys of a class do not crash');
};

done_testing;
