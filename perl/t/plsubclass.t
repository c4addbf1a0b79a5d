# Perl packages bound to Objective-C classes: what plsubclass installs,
# its refusals, accessors, class methods, subs looked up at every call and
# the counterparts' lifetime.
use strict;
use warnings;
use Test::More;
use KelPerl;

sub dies_like(&$$) {
    my ($code, $pattern, $name) = @_;
    my $ok = eval { $code->(); 1 };
    like($ok ? '' : $@, $pattern, $name);
}

sub make { KelPerl::msg_send(KelPerl::msg_send($_[0], 'alloc'), 'init') }
sub answers { KelPerl::msg_send(KelPerl::class($_[0]), 'instancesRespondToSelector:', $_[1]) ? 1 : 0 }

package KPSBad;
sub count { 1 }
sub hash { 2 }
package KPSRelease;
sub release { 1 }
sub DESTROY { }
package KPSListed;
our @METHODS = ('-count', 'missing:');
sub count { 1 }
package KPSDestroyOnly;
sub DESTROY { }
sub plain { 1 }
package KPSAcc;
our @IVARS = ('size', 'Title', 'label');
our @METHODS = ('-describe', '+make:');
sub describe { my $self = shift; "size $self->{size}, title " . ($self->{title} // 'none') }
sub label { 'from the sub' }
sub make_ { my ($class, $n) = @_; "$class made $n" }
our $destroyed = 0;
sub DESTROY { $destroyed++ }
package main;

subtest 'usage and refusals' => sub {
    dies_like { KelPerl::plsubclass('A', 'NSObject') }
        qr/^Usage: KelPerl::plsubclass\(classname,superclass,packagename\)/, 'two arguments';
    dies_like { KelPerl::plsubclass('KPSNone', [], 'KPSBad') }
        qr/^KelPerl::plsubclass: superclass arg: /, 'a superclass that is no object';
    dies_like { KelPerl::plsubclass('KPSNone', 'NSObject', 'KPS::NoSuchPackage') }
        qr/^KelPerl::plsubclass: no package "KPS::NoSuchPackage"/, 'a missing package';
    dies_like { KelPerl::plsubclass('KPSNone', 'NSObject', 'KPSBad') }
        qr/^KelPerl::plsubclass: cannot bind hash to a perl sub: its types are "Q\d*\@\d*:\d*"/,
        'a selector whose existing types are not objects';
    is(answers('KPSNone', 'count'), 0, 'nothing installed when one method is refused');
    dies_like { KelPerl::plsubclass('KPSReleasing', 'NSObject', 'KPSRelease') }
        qr/^KelPerl::plsubclass: cannot bind release to a perl sub: the object's lifetime depends on it/,
        'a selector of memory management';
    dies_like { KelPerl::plsubclass('KPSListed1', 'NSObject', 'KPSListed') }
        qr/^KelPerl::plsubclass: no perl sub for method "missing:" in package KPSListed/,
        'a listed selector without a sub';
    is(answers('KPSListed1', 'count'), 0, 'and nothing else of the list either');
    dies_like { KelPerl::plsubclass('NSObject', 'NSObject', 'KPSAcc') }
        qr/^KelPerl::plsubclass: cannot bind NSObject as a subclass of NSObject/,
        'a class as a subclass of itself';
    KelPerl::plsubclass('KPSAccThing', 'NSObject', 'KPSAcc');
    dies_like { KelPerl::plsubclass('KPSAccSub', 'KPSAccThing', 'KPSAcc') }
        qr/^KelPerl::plsubclass: cannot subclass KPSAccThing \(class KPSAccThing\)/,
        'a Perl-backed superclass';
};

subtest 'accessors, listed methods and class methods' => sub {
    my $cls = KelPerl::plsubclass('KPSAccThing', 'NSObject', 'KPSAcc');
    is("$cls", 'KPSAccThing', 'a second binding answers the same class');
    my $thing = make($cls);
    KelPerl::msg_send($thing, 'setSize:', 7);
    is(KelPerl::msg_send($thing, 'size'), 7, 'getter and setter of an instance variable');
    KelPerl::msg_send($thing, 'setTitle:', 'upper');
    is(KelPerl::msg_send($thing, 'describe'), 'size 7, title upper',
        'the setter of Title sets title');
    is(KelPerl::msg_send($thing, 'label'), 'from the sub', 'a getter with a sub of its name calls it');
    is(KelPerl::msg_send($cls, 'make:', 3), 'KPSAcc made 3', 'a class method gets the package');
    is(answers($cls, 'count'), 0, 'only the listed methods');
    KelPerl::plsubclass('KPSDestroyThing', 'NSObject', 'KPSDestroyOnly');
    is(answers('KPSDestroyThing', 'DESTROY'), 0, "Perl's own hooks are no methods");
    no warnings 'once';
    *KPSAcc::describeMore = sub { 'more' };
    ok(!KelPerl::msg_send($thing, 'respondsToSelector:', 'describeMore'),
        'a method list turns forwarding off: a later sub does not answer');
    dies_like { KelPerl::msg_send($thing, 'performSelector:', 'describeMore') }
        qr/describeMore/, 'nor is it sent';
};

subtest 'subs are found at every call' => sub {
    my $cls = KelPerl::plsubclass('KPSAccThing', 'NSObject', 'KPSAcc');
    my $thing = make($cls);
    KelPerl::msg_send($thing, 'setSize:', 1);
    no warnings 'redefine';
    no strict 'refs';
    *{'KPSAcc::describe'} = sub { 'redefined' };
    is(KelPerl::msg_send($thing, 'describe'), 'redefined', 'a redefined sub serves the method');
    *{'KPSAcc::describe'} = sub { die "inside describe\n" };
    # From Perl and from Objective-C (performSelector: sends it there).
    dies_like { KelPerl::msg_send($thing, 'describe') } qr/^Perl Error: inside describe$/,
        "a sub's die raises Perl Error";
    dies_like { KelPerl::msg_send($thing, 'performSelector:', 'describe') }
        qr/^Perl Error: inside describe$/, '... also when Objective-C sends it';
    undef &KPSAcc::describe;
    dies_like { KelPerl::msg_send($thing, 'describe') } qr/^KelPerlError: cannot find perl sub/,
        'a sub declared without a body';
    delete $KPSAcc::{describe};
    my $gone = qr/^KelPerlError: cannot find perl sub in package KPSAcc for selector "describe"/;
    dies_like { KelPerl::msg_send($thing, 'describe') } $gone, 'a sub gone since';
    like($@, qr/\(while invoking -\[<KPSAccThing:0x[0-9a-f]+> describe\]\)/, 'the receiver named');
    dies_like { KelPerl::msg_send($thing, 'performSelector:', 'describe') } $gone,
        '... also when Objective-C sends it';
    *{'KPSAcc::describe'} = sub { 'back' };
};

subtest 'the counterpart lives as long as its object' => sub {
    my $cls = KelPerl::plsubclass('KPSAccThing', 'NSObject', 'KPSAcc');
    my $before = $KPSAcc::destroyed;
    {
        my $thing = make($cls);
        my $hash = KelPerl::msg_send($thing, '_perlObject');
        is(ref $hash, 'KPSAcc', 'a hash of the package');
        $hash->{size} = 5;
        is(KelPerl::msg_send($thing, 'size'), 5, 'its keys are the instance variables');
        is_deeply([keys %$hash], ['size'], 'selfObject is not among them');
        KelPerl::msg_send($thing, 'release');
    }
    KelPerl::msg_send(make($cls), 'size');
    is($KPSAcc::destroyed, $before + 1, 'freed with its object');
};

done_testing;
