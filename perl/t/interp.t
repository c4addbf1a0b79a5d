# The interpreter object seen from Perl: the values a second interpreter
# makes and files named with backslashes.
use strict;
use warnings;
use Test::More;
use KelPerl;

sub error_of { my ($code) = @_; eval { $code->(); 1 } ? '' : $@ }

my $second = ZNKelPerlInterp->alloc->init;
ok($second, 'a second interpreter');

# The text of evaluating `code` in the second interpreter.
sub in_second {
    my ($code) = @_;
    my $value = $second->evaluate_interactor_debugger_scope_otherFlags_($code, undef, undef, undef, 1);
    return KelPerl::pl($value->stringValue);
}

subtest 'a second interpreter makes its values in itself' => sub {
    my $o = NSObject->new;
    # Value objects stay objects here: the value goes to the second
    # interpreter as the one it made.
    local $KelPerl::CONFIG{Perl_Id2Pl} = 0;
    for my $flags (0, 0x1000000, 0x2000000) {
        my $value = $second->valueForObject_flags_($o, $flags);
        $second->setVariableNamed_inScope_toValue_otherFlags_('$main::held', undef, $value, 0);
        is(in_second('"$main::held"'), "$o", sprintf('flags 0x%x: an object reference there', $flags));
        is(in_second('"" . $main::held->class'), 'NSObject', '... that takes sends');
    }
    my $string = $second->valueForObject_flags_(KelPerl::obj('text'), 0x2000000);
    $second->setVariableNamed_inScope_toValue_otherFlags_('$main::held', undef, $string, 0);
    is(in_second('$main::held . "!"'), 'text!', 'converted data');
    # A value of this interpreter given to the second goes over by its data.
    my $mine = ZNKelPerlInterp->getDefaultInterp->valueForObject_flags_($o, 0);
    $second->setVariableNamed_inScope_toValue_otherFlags_('$main::held', undef, $mine, 0);
    is(in_second('"$main::held"'), "$o", "another interpreter's value is copied by its data");
};

subtest 'a file named with backslashes' => sub {
    my $dir = $ENV{KEL_TEST_HOME} // die 'KEL_TEST_HOME is not set';
    mkdir $dir;
    my $file = "$dir/backslashed.pl";
    open my $out, '>', $file or die "$file: $!";
    print $out "'ran ' . (40 + 2);\n";
    close $out;
    (my $single = $file) =~ tr{/}{\\};
    (my $paired = $file) =~ s{/}{\\\\}g;
    for my $path ($single, $paired) {
        my $value = $second->evaluateFile_interactor_debugger_scope_otherFlags_($path, undef, undef, undef, 1);
        is(KelPerl::pl($value->stringValue), 'ran 42', "the file $path");
    }
    like(error_of(sub { $second->evaluateFile_interactor_debugger_scope_otherFlags_("$single.none", undef, undef, undef, 1) }),
         qr{cannot run \Q$file\E\.none}, 'a missing file is named with forward slashes');
};

done_testing;
