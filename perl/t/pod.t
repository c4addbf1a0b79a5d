# The module's manual: its POD is clean, has the sections perldoc users
# look for, and names every function the loaded module defines.
use strict;
use warnings;
use Test::More;
use Pod::Checker;
use KelPerl;

my $file = $INC{'KelPerl.pm'};

subtest 'podchecker finds neither errors nor warnings' => sub {
    my $checker = Pod::Checker->new(-warnings => 2);
    open my $sink, '>', \my $report or die;
    $checker->parse_from_file($file, $sink);
    is($checker->num_errors, 0, 'no errors') or diag $report;
    is($checker->num_warnings, 0, 'no warnings') or diag $report;
};

open my $in, '<', $file or die "$file: $!";
my $text = do { local $/; <$in> };
my ($pod) = $text =~ /^__END__\n(.*)\z/ms;
ok(defined $pod, 'the manual is a block of its own after __END__');
$pod //= '';

is_deeply([ $pod =~ /^=head1 (NAME|SYNOPSIS|DESCRIPTION)$/mg ], [qw(NAME SYNOPSIS DESCRIPTION)],
    'NAME, SYNOPSIS and DESCRIPTION in that order');

# Words documented per package: those of an =item that names the package
# (Pkg:: or Pkg->) or stands under a heading "... PACKAGE Pkg", and the
# code words of a paragraph that names the package as C<Pkg> or stands
# under such a heading.
my @packages = qw(KelPerl KelPerl::Object KelPerl::Magic KelPerl::Config Type C Info AppKit);
my %documented;
my $heading = '';
for my $paragraph (split /\n{2,}/, $pod) {
    if ($paragraph =~ /^=head[1-4]\s+(.*)/) {
        $heading = $1;
        next;
    }
    my $item = $paragraph =~ /^=item/;
    for my $package (@packages) {
        my $names = $heading =~ /PACKAGE \Q$package\E$/
            || ($item ? $paragraph =~ /\Q$package\E(?:::|->)/ : $paragraph =~ /C<\Q$package\E>/);
        next unless $names;
        my @words = $item ? ($paragraph =~ /(\w+)/g) : (map { /(\w+)/g } $paragraph =~ /C<([^>]*)>/g);
        $documented{$package}{$_} = 1 for @words;
    }
}

# msg_send_ex counts definitions from the oldest (define.t shows it).
my ($ex) = $pod =~ /^=item KelPerl::msg_send_ex\(.*?\n\n(.*?)\n\n/ms;
like($ex // '', qr/counted\s+from\s+the\s+oldest.*three of them, 1 is the\s+first, 2 the one that replaced it and 3 the latest/s,
    'msg_send_ex: the manual counts as the function does');

for my $package (@packages) {
    no strict 'refs';
    my @subs = sort grep { !/^[_(]/ && $_ ne 'CLONE_SKIP' && defined &{"${package}::$_"} }
        keys %{"${package}::"};
    my @missing = grep { !$documented{$package}{$_} } @subs;
    ok(@subs > 0, "$package defines functions");
    is_deeply(\@missing, [], "every function of $package is in the manual");
}

done_testing;
