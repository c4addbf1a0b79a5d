#!/usr/bin/perl
# Message sending from Perl, in one run: a loop sending $o->hash to an
# NSObject against the same loop calling a Perl method hash on a blessed
# hash (target: at most 3 times as long), and msg_send, a send with an
# argument and an object result, a class send, sends to methods defined in
# Perl (an int argument; an object argument and result; a string argument,
# whose NSString the base pool takes until the send's end) and a hash-style
# store.  Run with PERL5LIB set to the framework's Resources/lib.
use strict;
use warnings;
use Benchmark qw(timethese cmpthese);
use KelPerl;

package Plain { sub new { bless {}, shift } sub hash { 42 } }
package main;

my $o = NSObject->new;
my $plain = Plain->new;
my $array = KelPerl::obj([1 .. 10]);
# Perl methods of a class defined from Perl, which sends from Perl run directly.
KelPerl::class('BenchDirect', 'NSObject');
KelPerl::extend('BenchDirect', {
    '-(int)addOne:(int)n' => sub { $_[2] + 1 },
    '-(id)same:(id)x' => sub { $_[2] },
});
my $direct = BenchDirect->new;
my $mutable = NSMutableArray->array;
$mutable->addObject_($o) for 1 .. 4;
my $loop = 1000;
my $results = timethese(-2, {
    'Perl method'    => sub { $plain->hash for 1 .. $loop },
    '$o->hash'       => sub { $o->hash for 1 .. $loop },
    'msg_send'       => sub { KelPerl::msg_send($o, 'hash') for 1 .. $loop },
    'objectAtIndex_' => sub { $array->objectAtIndex_(3) for 1 .. $loop },
    'class send'     => sub { NSObject->class for 1 .. $loop },
    'Perl-defined addOne_' => sub { $direct->addOne_(41) for 1 .. $loop },
    'Perl-defined same_'   => sub { $direct->same_($o) for 1 .. $loop },
    'Perl-defined same_ string' => sub { $direct->same_('abc') for 1 .. $loop },
    'hash store'     => sub { $mutable->{3} = $o for 1 .. $loop },
});
cmpthese($results);
