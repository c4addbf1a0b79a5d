# Arrays and dictionaries of another process, seen through proxies: Perl
# containers as local ones are.  The server is the Tcl tests' server.
use strict;
use warnings;
use Test::More;
use KelPerl;

my $program = $ENV{KEL_TCL_REMOTE_SERVER} or plan skip_all => 'no remote server';

my $name = "kel-perl-remote-test-$$";
my $pid = open(my $server, '-|', $program, $name) // die "cannot start $program: $!";
my $line = <$server> // '';
chomp $line;
if ($line ne $name) {
    kill 'KILL', $pid;
    die "server: $line\n";
}
# The server ends with the test, however it ends (closing the pipe waits for it).
END { kill 'KILL', $pid if $pid }

my $client = ZNExecutor->alloc->init;
my $interp = ZNExecutor->connectToRemoteName_interpName_hostName_client_($name, 'KelTclInterp',
                                                                       undef, $client);

# The object a Tcl script of the server gives, through its proxy.
sub remote { $interp->evalString_($_[0])->objectValue }

sub error_of { my ($code) = @_; eval { $code->(); 1 } ? '' : $@ }

subtest 'arrays' => sub {
    my $a = remote('set ::a [NSMutableArray array]; foreach x {x y z} {$::a addObject: $x}; set ::a');
    like("$a", qr/^<NSDistantObject:/, 'a proxy');
    is(scalar(@$a), 3, 'its size');
    is("$a->[1]", 'y', 'an element');
    is_deeply([keys %$a], [0, 1, 2], 'keys are the indexes');
    $a->[3] = 'w';
    $a->{0} = 'X';
    delete $a->{1};
    is_deeply(scalar(KelPerl::pl($a)), [qw(X z w)], 'stores and deletes, and pl of it');
    is_deeply([KelPerl::pl($a)], [qw(X z w)], 'pl in list context');
    my $frozen = remote('NSArray arrayWithObject: q');
    like(error_of(sub { $frozen->{0} = 'r' }), qr/^KelPerl::Object::STORE: NSArray is not mutable/,
         'an immutable array');
};

subtest 'dictionaries' => sub {
    my $d = remote('set ::d [NSMutableDictionary dictionary]; $::d setObject: 1 forKey: k; '
                   . '$::d setObject: 2 forKey: l; set ::d');
    is_deeply([sort keys %$d], [qw(k l)], 'keys are its keys');
    is("$d->{k}", '1', 'a value');
    ok(exists $d->{l} && !exists $d->{m}, 'exists');
    $d->{m} = '3';
    delete $d->{k};
    is_deeply(KelPerl::pl($d), {l => 2, m => 3}, 'stores and deletes, and pl of it');
    my $frozen = remote('NSDictionary dictionaryWithObject: v forKey: k');
    like(error_of(sub { delete $frozen->{k} }),
         qr/^KelPerl::Object::DELETE: NSDictionary is not mutable/, 'an immutable dictionary');
    # Other objects are no containers.
    is(scalar(@{ remote('NSObject new') }), 0, 'a plain object has no elements');
};

kill 'KILL', $pid;
close $server;
done_testing;
