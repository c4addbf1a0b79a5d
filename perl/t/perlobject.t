# Blessed hashes handed to Objective-C: they travel as Perl objects and come
# back as the same hash, and messages Objective-C sends them run their subs.
use strict;
use warnings;
use Test::More;
use KelPerl;
use KelPerlTest;

{
    package Num;
    sub new { my ($class, $v) = @_; bless { v => $v }, $class }
    sub label { "n$_[0]{v}" }
    sub addTo_ { my ($self, $other) = @_; $self->{v} + $other->{v} }
    sub bump { $_[0]{v}++; return }
    sub fails { die "no bumping today\n" }
}

subtest 'a blessed hash goes out as a Perl object and comes back as itself' => sub {
    my @nums = map { Num->new($_) } 3, 1;
    my $array = KelPerl::obj([@nums]);
    is($array->count, 2, 'two elements');
    my $back = $array->objectAtIndex_(0);
    is(ref $back, 'Num', 'the element comes back blessed');
    ok($back == $nums[0], '... as the same hash');
    like($array->description->UTF8String, qr/^\("<ZNPerlObject: Num>", "<ZNPerlObject: Num>"\)$/,
         'Objective-C sees Perl objects of the package');
};

subtest 'messages from Objective-C run the subs' => sub {
    my @nums = map { Num->new($_) } 3, 1, 2;
    my $array = KelPerl::obj([@nums]);
    is_deeply([KelPerl::pl($array->valueForKey_('label'))], [qw(n3 n1 n2)], 'valueForKey: calls label');
    $array->makeObjectsPerformSelector_('bump');
    is_deeply([map { $_->{v} } @nums], [4, 2, 3], 'a void method changes the hash');
    is(KelPerl::msg_send($array->objectAtIndex_(0), 'addTo:', $nums[1]), 6,
       'an object argument arrives as its hash (underscore form)');
    ok(!eval { $array->makeObjectsPerformSelector_('fails'); 1 }, 'a sub that dies');
    like($@, qr/no bumping today/, '... croaks in Perl with its text');
    is($array->count, 3, 'and the bridge goes on');
    ok(!eval { $array->makeObjectsPerformSelector_('unknownThing'); 1 }, 'a missing sub');
    like($@, qr/unrecognized selector|does not respond to unknownThing/, '... is the runtime\'s error');
};

subtest 'exit in a sub Objective-C called ends perl as exit does' => sub {
    my ($status, $signal, $out) = run_child(<<'CODE');
$| = 1;
package Leaver; sub leave { print "leaving\n"; exit 3 }
package main;
END { print "END ran\n" }
KelPerl::obj([bless {}, 'Leaver'])->makeObjectsPerformSelector_('leave');
print "not reached\n";
CODE
    is($signal, 0, 'no signal') or diag($out);
    is($status, 3, 'the exit status') or diag($out);
    like($out, qr/leaving\n(?:.|\n)*END ran\n/, 'END blocks ran');
    unlike($out, qr/not reached/, 'nothing after the exit ran');
};

done_testing();
