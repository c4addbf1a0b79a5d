#!/usr/bin/perl
# C functions and C data from Perl, in one run: $abs->call(-5) through a C
# data handle against a Perl sub { abs $_[0] } called the same number of
# times (target: at most 4 times as long); also a registered function by
# name, a global read and an array element store and fetch.  Run with
# PERL5LIB set to the framework's Resources/lib.
use strict;
use warnings;
use Benchmark qw(timethese cmpthese);
use KelPerl;

my $abs = C->new('int abs(int)', 'abs');
$abs->define('abs');
my $perl = sub { abs $_[0] };
my $array = Type::int()->malloc(8);
my $loop = 1000;
my $results = timethese(-2, {
    'Perl sub'        => sub { $perl->(-5) for 1 .. $loop },
    '$abs->call'      => sub { $abs->call(-5) for 1 .. $loop },
    'C::abs'          => sub { C::abs(-5) for 1 .. $loop },
    'STORE and FETCH' => sub { $array->STORE($_, 3), $array->FETCH(3) for 1 .. $loop },
});
cmpthese($results);
