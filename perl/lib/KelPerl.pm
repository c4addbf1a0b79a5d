package KelPerl;
# Objective-C objects, classes and messages from Perl.
use strict;
use warnings;
# A second load (after deleting its %INC entry) defines everything again.
no warnings 'redefine';

our $VERSION = '5.1';

use DynaLoader ();
use File::Basename ();
use Cwd ();
use Scalar::Util ();

# Bound already in an interpreter the bridge made; else the module lies in
# the framework's version folder, two folders above this file.
unless (defined &KelPerl::bootstrap) {
    my $here = Cwd::realpath(File::Basename::dirname(__FILE__));
    my $file = "$here/../../KelPerl.so";
    my $libref = DynaLoader::dl_load_file($file, 0)
        or die "KelPerl: cannot load $file: " . DynaLoader::dl_error() . "\n";
    my $boot = DynaLoader::dl_find_symbol($libref, 'boot_KelPerl')
        or die "KelPerl: no boot function in $file: " . DynaLoader::dl_error() . "\n";
    DynaLoader::dl_install_xsub('KelPerl::bootstrap', $boot, $file);
}
KelPerl::bootstrap('KelPerl', $VERSION);

# A thread's copy of the bridge's objects would release them a second time:
# threads get undef in their place.
sub CLONE_SKIP { 1 }

package KelPerl::Object;
sub CLONE_SKIP { 1 }

# A hash or array dereference of an object reference reaches the object's
# keyed values through the object's one tied hash or array (where `each`
# keeps its place).
use overload
    '%{}' => \&KelPerl::Object::_hash,
    '@{}' => \&KelPerl::Object::_array,
    '""' => \&KelPerl::Object::Id_2_String,
    '0+' => \&KelPerl::Object::Id_2_Number,
    'bool' => \&KelPerl::Object::Id_2_Boolean,
    '==' => \&KelPerl::Object::Id_Is_Same,
    '!=' => \&KelPerl::Object::Id_Is_Not_Same,
    'eq' => \&KelPerl::Object::Id_Is_Equal,
    'ne' => \&KelPerl::Object::Id_Is_Not_Equal,
    '++' => \&KelPerl::Object::Id_Incr,
    '--' => \&KelPerl::Object::Id_Decr,
    fallback => 1;

package KelPerl::Magic;
sub CLONE_SKIP { 1 }
# The rest of the array interface, in terms of FETCH, STORE and the sizes.
require Tie::Array;
for my $name (qw(PUSH POP SHIFT UNSHIFT SPLICE)) {
    no strict 'refs';
    *{"KelPerl::Magic::$name"} = \&{"Tie::Array::$name"};
}

package KelPerl::Config;
sub CLONE_SKIP { 1 }

# C type and C data handles: a thread's copy would free their records twice.
# They print as their description; == compares the handles themselves.
package Type;
sub CLONE_SKIP { 1 }
use overload '""' => \&Type::stringify, '0+' => \&KelPerl::_handle_address,
    'bool' => sub { 1 }, fallback => 1;
package C;
sub CLONE_SKIP { 1 }
use overload '""' => \&C::stringify, '0+' => \&KelPerl::_handle_address,
    'bool' => sub { 1 }, fallback => 1;
# Variables the bridge sets or links at start-up.
{ no strict 'vars'; no warnings 'once'; ($KelPerl::interp, $AppKit::NSApp) if 0; }

package KelPerl;

sub _handle_address { Scalar::Util::refaddr($_[0]) }

# Naming a class nobody defined asks for the module of that name, when
# @INC has one: only identifiers joined by "::" (a class name may come
# from an archive or another process, and it becomes a file name).
sub LOADCLASS {
    my ($name) = @_;
    return unless defined $name && $name =~ /\A[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*\z/;
    (my $file = "$name.pm") =~ s{::}{/}g;
    return if $INC{$file};
    for my $dir (@INC) {
        next if ref $dir;
        if (-f "$dir/$file") {
            require $file;
            return;
        }
    }
}

# An exit inside a Perl method that Objective-C called unwinds as a die
# to the method's caller; the bridge ends perl with its status there.  An
# interpreter of a host keeps its own exit (a die).
unless (defined &CORE::GLOBAL::exit) {
    *CORE::GLOBAL::exit = sub (;$) {
        my $status = @_ ? ($_[0] // 0) : 0;
        die bless([$status], 'KelPerl::Exit') if KelPerl::_in_method();
        CORE::exit($status);
    };
}

package KelPerl::Exit;
use overload '""' => sub { "exit $_[0][0]\n" }, fallback => 1;

1;
