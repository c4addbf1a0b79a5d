# The method hooks: which method calls the bridge takes and which stay
# Perl's, the fallback for code compiled before the bridge was loaded, and
# one set of hooks across loads.
use strict;
use warnings;

# Compiled before the hooks exist: reaches the bridge through AUTOLOAD.
sub early { $_[0]->length }

use Test::More;
use KelPerl;
use KelPerlTest;

package Plain { sub length { 'plain' } }
package NSObject { sub perlSide { 'perl' } }

my $o = KelPerl::nil();
my $dynamic = 'hash';
my $code = sub { 'a code reference' };
my $fast = qr/^KelPerl::fast_msg_send: message sending is not available yet/;
my $auto = qr/^KelPerl::Object::AUTOLOAD: message sending is not available yet/;

my @cases = (
    ['$o->length',              qr/$fast \(method "length"\)/],
    ['$o->_private',            qr/$fast \(method "_private"\)/],
    ['$o->Length',              qr/$auto \(method "Length"\)/],
    ['$o->$dynamic',            qr/$fast \(method "hash"\)/],
    ['$o->$code',               qr/^a code reference$/],
    ['$o->SUPER::foo',          qr/$fast \(method "foo" via "SUPER"\)/],
    ['$o->NSObject::foo',       qr/$fast \(method "foo" via "NSObject"\)/],
    ['$o->EX::foo',             qr/$fast \(method "foo" via "EX"\)/],
    ['$o->Nope::foo',           qr/^Can't locate object method "foo" via package "Nope"/],
    ['NSObject->alloc',         qr/^KelPerl::class_msg_send: .* \(method "alloc" via "NSObject"\)/],
    ['NSObject->perlSide',      qr/^perl$/],
    ['NoSuchClass->alloc',      qr/^Can't locate object method "alloc" via package "NoSuchClass"/],
    ['[]->length',              qr/^Can't call method "length" on unblessed reference/],
    ['bless({}, "Plain")->length', qr/^plain$/],
    ['$o->isa("KelPerl::Object") ? "isa" : "not"', qr/^isa$/],
    ['$o->can("DESTROY") ? "can" : "cannot"',      qr/^can$/],
    ['$o->DOES("KelPerl::Object") ? "does" : "not"', qr/^does$/],
    ['early($o)',               qr/$auto \(method "length"\)/],
);
for my $case (@cases) {
    my ($source, $expected) = @$case;
    my $result = eval "$source";
    like($@ || $result, $expected, $source);
}

# A second load installs no second set of hooks (a hook wrapping itself
# would recurse when the next method call is compiled).
delete $INC{'KelPerl.pm'};
{
    no warnings 'redefine';
    require KelPerl;
}
ok(!eval q{ $o->length; 1 }, 'a call compiled after a second load');
like($@, qr/$fast \(method "length"\)/, '... still reaches the bridge once');

done_testing;
