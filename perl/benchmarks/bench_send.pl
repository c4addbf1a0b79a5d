#!/usr/bin/perl
# Message sending from Perl, in one run: a loop sending $o->hash to an
# NSObject against the same loop calling a Perl method hash on a blessed
# hash (target: at most 3 times as long), and msg_send, a send with an
# argument and an object result, and a class send.  Run with PERL5LIB set
# to the framework's Resources/lib.
use strict;
use warnings;
use Benchmark qw(timethese cmpthese);
use KelPerl;

package Plain { sub new { bless {}, shift } sub hash { 42 } }
package main;

my $o = NSObject->new;
my $plain = Plain->new;
my $array = KelPerl::obj([1 .. 10]);
my $loop = 1000;
my $results = timethese(-2, {
    'Perl method'    => sub { $plain->hash for 1 .. $loop },
    '$o->hash'       => sub { $o->hash for 1 .. $loop },
    'msg_send'       => sub { KelPerl::msg_send($o, 'hash') for 1 .. $loop },
    'objectAtIndex_' => sub { $array->objectAtIndex_(3) for 1 .. $loop },
    'class send'     => sub { NSObject->class for 1 .. $loop },
});
cmpthese($results);
