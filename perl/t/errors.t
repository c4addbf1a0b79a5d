# Errors: exceptions croak in three forms, Perl errors become exceptions
# (an exception died with comes back as itself), warnings carry the
# script position.
use strict;
use warnings;
use Test::More;
use KelPerl;
use KelPerlTest;

my $from = bridge_symbol('KelPerl_ExceptionFromError');
my $to = bridge_symbol('KelPerl_ErrorFromException');

subtest 'exceptions croak' => sub {
    my $exception = object_at(Fixture::value('exception'));
    my @cases = (
        [undef,     qr/^MyError: went wrong at /,         'no prefix: name and reason'],
        ['context', qr/^context: MyError: went wrong at /, 'a prefix before them'],
    );
    for my $case (@cases) {
        ok(!eval { Fixture::error_from_exception($to, $case->[0], address_of($exception)); 1 },
            $case->[2]);
        like($@, $case->[1], '... text');
    }
    ok(!eval { KelPerl::pl(object_at(Fixture::raising_array())); 1 }, 'a raise inside a conversion');
    like($@, qr/^KelPerl::pl: NSRangeException: element 0 is out of reach at /,
        '... croaks with the function, name and reason');
    Fixture::release(address_of($exception));
};

subtest 'Perl errors become exceptions' => sub {
    eval { die "oops\n" };
    my $made = Fixture::exception_from_error($from);
    ok($made, 'an exception from $@');
    ok(!eval { Fixture::error_from_exception($to, 'ignored', $made); 1 }, 'croaked again');
    is($@, "oops\n", 'a Perl error comes back unchanged');

    my $exception = object_at(Fixture::value('exception'));
    eval { die $exception };
    is(Fixture::exception_from_error($from), address_of($exception),
        'an exception died with comes back as itself');
    my $again = Fixture::exception_from_error($from);
    ok(!eval { Fixture::error_from_exception($to, undef, $again); 1 }, 'croaked again');
    like($@, qr/^MyError: went wrong/, '... and croaks with its name and reason');

    {
        package Loud;
        use overload '""' => sub { die "cannot print\n" };
    }
    eval { die bless {}, 'Loud' };
    my $loud = Fixture::exception_from_error($from);
    ok(!eval { Fixture::error_from_exception($to, undef, $loud); 1 }, 'an error object that cannot print');
    like($@, qr/^Loud object/, '... is named by its class');
    Fixture::release(address_of($exception));
};

subtest 'warnings' => sub {
    my @warnings;
    local $SIG{__WARN__} = sub { push @warnings, @_ };
    Fixture::warning(bridge_symbol('KelPerl_Warning'), 'careful', 7); my $line = __LINE__;
    is(scalar @warnings, 1, 'one warning');
    like($warnings[0], qr/^careful: 7 at \Q$0\E line $line\.$/, 'formatted, with the script position');
};

subtest 'a Perl method that dies with an NSException raises that exception' => sub {
    my $e = NSException->exceptionWithName_reason_userInfo_('MyError', 'bad', undef);
    KelPerl::class('KPEDies', 'NSObject');
    KelPerl::extend('KPEDies', { '-(id)b' => sub { die $e } });
    my $o = KPEDies->new;
    my @roads = (
        ['a send from Perl', sub { $o->b }],
        ['performSelector:', sub { $o->performSelector_('b') }],
        ['makeObjectsPerformSelector:', sub { KelPerl::obj([$o])->makeObjectsPerformSelector_('b') }],
    );
    for my $road (@roads) {
        ok(!eval { $road->[1]->(); 1 }, "$road->[0]: dies");
        like($@, qr/^MyError: bad at /, "... with the exception's name and reason");
    }
    KelPerl::extend('KPEDies', { '-(id)c' => sub { die "plain\n" } });
    ok(!eval { $o->performSelector_('c'); 1 }, 'a die with a text');
    is($@, "plain\n", '... comes back as the same text');
};

subtest 'a raise in -dealloc while a reference goes' => sub {
    my @warnings;
    local $SIG{__WARN__} = sub { push @warnings, @_ };
    my $p = Fixture::new_probe(1);
    my $ref = object_at($p);
    Fixture::release($p);
    undef $ref;
    like("@warnings", qr/KelPerl::Object::DESTROY: NSGenericException: probe refuses to go/,
        'a warning, and perl goes on');
};

done_testing;
