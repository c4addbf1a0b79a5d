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

my $o = NSString->stringWithUTF8String_('abc');
my $dynamic = 'length';
my $code = sub { 'a code reference' };
my $missing = qr/does not respond to/;

my @cases = (
    ['$o->length',              qr/^3$/],
    ['$o->_private',            qr/$missing _private/],
    ['$o->Length',              qr/$missing Length/],
    ['$o->$dynamic',            qr/^3$/],
    ['$o->$code',               qr/^a code reference$/],
    ['$o->SUPER::foo',          qr/^KelPerl::msg_send_super: invoked outside method/],
    ['ref $o->NSObject::description', qr/^KelPerl::Object$/],
    ['$o->EX::foo',             qr/^KelPerl::msg_send_ex: invoked outside method/],
    ['$o->Nope::foo',           qr/^Can't locate object method "foo" via package "Nope"/],
    ['ref(NSString->string)',   qr/^KelPerl::Object$/],
    ['NSObject->perlSide',      qr/^perl$/],
    ['NoSuchClass->alloc',      qr/^Can't locate object method "alloc" via package "NoSuchClass"/],
    ['[]->length',              qr/^Can't call method "length" on unblessed reference/],
    ['bless({}, "Plain")->length', qr/^plain$/],
    ['$o->isa("KelPerl::Object") ? "isa" : "not"', qr/^isa$/],
    ['$o->can("DESTROY") ? "can" : "cannot"',      qr/^can$/],
    ['$o->DOES("KelPerl::Object") ? "does" : "not"', qr/^does$/],
    ['early($o)',               qr/^3$/],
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
is(eval q{ $o->length }, 3, 'a call compiled after a second load reaches the bridge once');

done_testing;
