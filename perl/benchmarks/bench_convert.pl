#!/usr/bin/perl
# KelPerl::pl(KelPerl::obj(\@list)) on 1,000 numbers and strings against
# a plain copy [ @list ], in one run.  Run with PERL5LIB set to the
# framework's Resources/lib.
use strict;
use warnings;
use Benchmark qw(timethese cmpthese);
use KelPerl;

my @list = map { ($_, "text $_") } 1 .. 500;
my $check = KelPerl::pl(KelPerl::obj(\@list));
die "round trip lost elements\n" unless @$check == @list && $check->[1] eq $list[1];

my $results = timethese(-2, {
    'copy'       => sub { my $copy = [@list] },
    'round trip' => sub { my $copy = KelPerl::pl(KelPerl::obj(\@list)) },
    'to object'  => sub { my $object = KelPerl::obj(\@list) },
});
cmpthese($results);
