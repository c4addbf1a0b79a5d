# The value dump: KelPerl::repr shows Perl's own dump of a value.
use strict;
use warnings;
use Test::More;
use KelPerl;

my $number = KelPerl::repr(1);
like($number, qr/^SV = IV\(0x[0-9a-f]+\) at 0x/, 'a number: its type and addresses');
like($number, qr/^  REFCNT = \d+$/m, 'its reference count');
like($number, qr/^  FLAGS = \(.*IOK/m, 'its flags');
like($number, qr/^  IV = 1$/m, 'its value');

my $reference = KelPerl::repr(\"text");
like($reference, qr/^  RV = 0x([0-9a-f]+)\n    SV = PV\(0x[0-9a-f]+\) at 0x\1\n/m,
     'a reference is followed by the dump of its referent');
like($reference, qr/PV = 0x[0-9a-f]+ "text"/, 'the referent\'s text');

my $cycle = [];
push @$cycle, $cycle;
my $looped = KelPerl::repr($cycle);
ok(length $looped < 100_000, 'a cycle is cut');
@$cycle = ();

eval { KelPerl::repr() };
like($@, qr/^Usage: KelPerl::repr\(item\)/, 'usage');
eval { KelPerl::repr(1, 2) };
like($@, qr/^Usage: KelPerl::repr\(item\)/, 'one item only');

done_testing;
