package KelPerl;
# Objective-C objects, classes and messages from Perl.
#
# Loading stays cheap: warnings.pm, overload.pm, DynaLoader.pm, Cwd and
# Tie::Array cost perl more than the bridge's whole start-up, so the module
# loads none of them.  Its code runs with no warnings (a second load, after
# deleting its %INC entry, defines everything again), sets its operators
# itself and finds Tie::Array and Scalar::Util when first asked for.
use strict;
BEGIN { ${^WARNING_BITS} = "\0" }

our $VERSION = '5.1';

# What overload.pm enters for a package: the marker subroutine "((",
# one "(op" subroutine an operator and "()" holding the fallback.
sub _nil {}

sub _overload {
    my ($package, %operators) = @_;
    no strict 'refs';
    *{"${package}::(("} = \&_nil;
    for my $op (keys %operators) {
        if ($op eq 'fallback') {
            *{"${package}::()"} = \&_nil;
            ${"${package}::()"} = $operators{$op};
        } else {
            *{"${package}::($op"} = $operators{$op};
        }
    }
}

# Bound already in an interpreter the bridge made; else the module lies in
# the framework's version folder, two folders above this file, or, once
# installed among perl's modules, in auto/KelPerl of a folder of @INC.  The
# dl_ functions are perl's own; only DynaLoader.pm's bootstrap is not wanted.
unless (defined &KelPerl::bootstrap) {
    DynaLoader::boot_DynaLoader('DynaLoader')
        if defined &DynaLoader::boot_DynaLoader && !defined &DynaLoader::dl_error;
    my $here = __FILE__;
    $here = '.' unless $here =~ s{/[^/]*\z}{};
    if ($here !~ m{\A/}) {
        require Cwd;
        $here = Cwd::realpath($here);
    }
    my $file = "$here/../../KelPerl.so";
    unless (-f $file) {
        my ($found) = grep { -f } map { "$_/auto/KelPerl/KelPerl.so" } grep { !ref } @INC;
        $file = $found if defined $found;
    }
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
# keeps its place).  `++` and `--` leave their operand as it is; Perl's own
# copy before them would copy the object's shared integer, which then
# names no object: the copy is the reference itself.
sub _copy { $_[0] }
BEGIN { KelPerl::_overload(__PACKAGE__,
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
    '=' => \&KelPerl::Object::_copy,
    fallback => 1) }

package KelPerl::Magic;
sub CLONE_SKIP { 1 }
# The rest of the array interface, in terms of FETCH, STORE and the sizes:
# Tie::Array's, loaded when one is first called.
for my $name (qw(PUSH POP SHIFT UNSHIFT SPLICE)) {
    no strict 'refs';
    *{"KelPerl::Magic::$name"} = sub {
        require Tie::Array;
        goto &{"Tie::Array::$name"};
    };
}

package KelPerl::Config;
sub CLONE_SKIP { 1 }

# C type and C data handles: a thread's copy would free their records twice.
# They print as their description; == compares the handles themselves.
package Type;
sub CLONE_SKIP { 1 }
BEGIN { KelPerl::_overload(__PACKAGE__, '""' => \&Type::stringify,
    '0+' => \&KelPerl::_handle_address, 'bool' => sub { 1 }, fallback => 1) }
package C;
sub CLONE_SKIP { 1 }
BEGIN { KelPerl::_overload(__PACKAGE__, '""' => \&C::stringify,
    '0+' => \&KelPerl::_handle_address, 'bool' => sub { 1 }, fallback => 1) }
# Variables the bridge sets or links at start-up.
{ no strict 'vars'; ($KelPerl::interp, $AppKit::NSApp) if 0; }

package KelPerl;

sub _handle_address {
    require Scalar::Util;
    Scalar::Util::refaddr($_[0]);
}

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
BEGIN { KelPerl::_overload(__PACKAGE__, '""' => sub { "exit $_[0][0]\n" }, fallback => 1) }

1;

__END__

=head1 NAME

KelPerl - Objective-C objects, messages, classes and C data from Perl

=head1 SYNOPSIS

  PERL5LIB=build/Frameworks/KelPerl.framework/Versions/Current/Resources/lib perl script.pl

  use KelPerl;

  my $words = KelPerl::obj([qw(banana fig apple)]);       # an NSArray
  print $words->count, "\n";                              # 3
  print KelPerl::pl($words->componentsJoinedByString_(', ')), "\n";

  my $d = NSMutableDictionary->dictionary;                # a class method
  KelPerl::msg_send($d, 'setObject:forKey:', 42, 'answer');
  print $d->{answer}, "\n";                               # 42

  KelPerl::extend('NSString', {
      '-(long)compareLength:(id)other' => sub { $_[0]->length <=> $_[2]->length },
  });
  my $sorted = $words->sortedArrayUsingSelector_('compareLength:');

=head1 DESCRIPTION

KelPerl makes the objects of the running Objective-C program Perl values.
The module serves the system's perl (F</usr/bin/perl>, 5.36) with nothing
installed: the folder of this file in the framework is all C<PERL5LIB>
needs. Objective-C code also loads Perl by name
(C<[ZNInterp getDefaultInterpForLanguageName: Perl]>): each
C<ZNKelPerlInterp> it makes is a Perl interpreter of its own, where
C<exit> dies instead of ending the host. The module serves every
interpreter that loads it, each with its own references; in a Perl thread
its objects are undef and its functions croak.

=head2 Objects and messages

An object is a reference blessed into C<KelPerl::Object>. A method call on
it sends a message, an underscore standing for each colon of the selector:
C<< $obj->length >>, C<< $dict->setObject_forKey_($v, $k) >>. A method
call on the name of an Objective-C class with no Perl method of that name
sends to the class: C<< NSString->stringWithUTF8String_('x') >>. Both work
in code compiled after C<use KelPerl>; earlier code reaches objects
through C<KelPerl::Object::AUTOLOAD>, while class-name calls fail as in
plain Perl. C<isa>, C<can>, C<DOES> and C<VERSION> stay Perl's.

Arguments are converted from Perl values (numbers, strings, array and hash
references become Foundation objects where the method takes objects),
object results are object references, and C numbers Perl numbers. Results
of C<alloc>, C<new>, C<copy> and C<mutableCopy> keep the retain they come
with, so C<< $obj->release >> is yours to send. An exception raised by the
method croaks with its name and reason.

Hash and array syntax on object references reads and writes arrays,
dictionaries, key-value coding and instance variables
(C<< $array->[0] >>, C<< $dict->{key} >>, C<< $obj->{ivar} >>). Objects
print as C<< <Class:0x...> >>, C<==> is identity and C<eq> C<isEqual:>.

A blessed hash handed to Objective-C becomes a C<ZNPerlObject> (and comes
back as the same hash): messages it does not implement call the sub of the
selector's underscore form (C<setTitle_forState_>), else its camel form
(C<setTitleForState>), with objects as arguments and result unless the
selector carries types of its own.

=head1 FUNCTIONS

The functions of the package C<KelPerl> are called by their full names;
the module exports nothing.

=head2 Values and objects

=over 4

=item KelPerl::obj(VALUES)

Converts Perl values to objects and returns object references: a string to
an NSString, a number to an NSNumber, an array reference to an NSArray, a
hash reference to an NSDictionary, a blessed hash to its C<ZNPerlObject>.

=item KelPerl::pl(OBJECTS)

Converts object references to Perl data: strings, numbers, array and hash
references.

=item KelPerl::lookup(NAME)

Returns the object of a name: a class name, C<#>I<Class> for a metaclass,
C<< <Class:0x...> >> for an instance, C<nil>. Croaks when the name is bad
or names no registered object.

=item KelPerl::nil()

=item KelPerl::nil(OBJ)

Without an argument returns a reference to nil; with one returns 1 when
I<OBJ> is nil (or a false plain value), else 0.

=item KelPerl::object_is_bad(OBJ)

Returns 0 for a good object or nil, else a value that is 1 as a number and
the reason as a string ("freed object", "illegal class", ...).

=item KelPerl::repr(ITEM)

Returns Perl's internal dump of a value, for diagnosis.

=back

=head2 Messages

=over 4

=item KelPerl::msg_send(RECEIVER, SELECTOR, ARGS...)

Sends the message whose whole selector (C<'setObject:forKey:'>) is given,
with one argument per colon.

=item KelPerl::msg_send_super(RECEIVER, CLASS, SELECTOR, ARGS...)

Sends the message to the implementation that I<CLASS> has.

=item KelPerl::msg_send_ex(RECEIVER, CLASS, INDEX, SELECTOR, ARGS...)

Sends the message to one definition of the method in I<CLASS>, counted
from the oldest: I<INDEX> counts the class's method lists from its first
one (1; its compiled methods, where it has them), and the definition in
that list, or else in the nearest older list that has one, is called.  Each
definition from Perl adds a list: for a class with three of them, 1 is the
first, 2 the one that replaced it and 3 the latest (a larger index too).

=item KelPerl::super()

=item KelPerl::ex()

Inside a method written in Perl: objects whose method calls re-send to the
superclass's implementation (C<< KelPerl::super->description >>) or to the
definition the current method replaced. C<SUPER::> and C<EX::> work there
too.

=item KelPerl::fast_msg_send

=item KelPerl::class_msg_send

The entries behind method calls on object references and on class names;
scripts do not call them.

=back

=head2 Classes, categories and methods

Method bodies are Perl subs: C<$_[0]> is the receiver, C<$_[1]> the
selector, the arguments follow. A prototype (C<'-(int)twice:(int)n'>)
gives the method's types; without types arguments and result are objects.
Objective-C calls these methods on the thread that runs their interpreter;
elsewhere they raise "no current Perl interpreter". An C<exit> in one ends
perl at the Perl code that sent the message.

=over 4

=item KelPerl::class(NAME [, SUPERCLASS [, IVARS]])

With one argument returns the class I<NAME>, asking the class autoloaders
when it is not loaded (C<nil> gives nil). Otherwise defines the class as a
subclass of I<SUPERCLASS> with the instance variables declared in C by
I<IVARS> (C<'int n; id items;'>) and returns it.

=item KelPerl::extend(CLASS, {PROTOTYPE => SUB, ...})

=item KelPerl::category(CLASS, {PROTOTYPE => SUB, ...})

Adds the methods to I<CLASS>; given an instance, to that object only
(through a private class of its own). Returns the class.

=item KelPerl::category_begin(CLASS [, [PROTOCOLS]])

=item KelPerl::method(PROTOTYPE, SUB)

=item KelPerl::category_end()

Defines a category step by step: C<category_begin> starts it on a class or
object (with the protocols of the array reference), each C<method> adds
one method, C<category_end> installs them and returns the class.
Categories cannot be nested.

=item KelPerl::mbind(CLASS, {'-selector' => SUB, ...})

Gives bodies to methods that a declaration made for Perl without bodies.

=item KelPerl::forget(CLASS [, SELECTORS...])

Removes the methods of the selectors (C<'-sel:'>, C<'+sel:'> or C<'sel:'>)
that Perl added to a class or object, or all of them.

=item KelPerl::protocol(NAME)

Returns the protocol I<NAME>; croaks when there is none.

=item KelPerl::class_rename(CLASS, NEWNAME)

Renames a class defined by a script; returns it.

=item KelPerl::plsubclass(NAME, SUPERCLASS, PACKAGE)

Binds a new class to a Perl package: its C<@METHODS> (C<'-sel:'>,
C<'+sel:'>), or without one every sub (C<name_> as C<name:>, C<count> as
C<count> and C<count:>), and accessors of its C<@IVARS>, take and return
objects and call the package's sub on the instance's hash (C<_perlObject>)
at every call; without C<@METHODS> other messages are forwarded to
same-named subs. Selectors with other types and C<retain>, C<release>,
C<autorelease>, C<dealloc> are refused. Returns the class. A sub that dies
raises the exception "Perl Error" with its error (C<Perl Error: ...> in
Perl); a sub or hash that cannot be found raises "KelPerlError".

=item KelPerl::LOADCLASS(NAME)

The class autoloader: naming a class nobody defined requires the module of
that name (C<Foo::Bar> from F<Foo/Bar.pm>) when C<@INC> has one.

=back

C<[perlInterp scriptedClassWithName:superclassName:nativeName:fromFile:]>
binds a new class to the package a Perl file returns; Perl methods its
package lacks become messages to the object unless C<%FLAGS> sets
C<pl2objForward> false.

=head2 Instance and extra variables

=over 4

=item KelPerl::ivar_get(OBJ, NAME)

=item KelPerl::iget(OBJ, NAME)

Reads the instance variable I<NAME> of I<OBJ>.

=item KelPerl::ivar_set(OBJ, NAME, VALUE)

=item KelPerl::iset(OBJ, NAME, VALUE)

Stores I<VALUE> into it.

=item KelPerl::xget(OBJ, NAME)

=item KelPerl::xset(OBJ, NAME, VALUE)

Read and write an extra variable: a value that scripts attach to any
object under a name.

=back

=head2 C declarations

The optional I<FLAGS> is a hash (or hash reference) of the parser's
switches.

=over 4

=item KelPerl::cdef(TEXT [, FLAGS])

=item KelPerl::cdefine(TEXT [, FLAGS])

Reads C and Objective-C declarations (functions, globals, types, classes,
categories, protocols) and defines them in the running system; returns the
parser's listing.

=item KelPerl::cinclude(FILE [, FLAGS])

The same for a header file.

=item KelPerl::cimp(FILE)

Loads a F<.cfun> declaration file: the file itself, else one of that name
in a Library domain's F<CFun> folder or a loaded bundle.

=item KelPerl::unparse(CLASS|INSTANCE|PROTOCOL [, FLAGS])

Returns the declaration of a class or protocol.

=item KelPerl::dyload(FILES...)

Loads shared libraries in order.

=back

=head2 Start-up

=over 4

=item KelPerl::bootstrap

=item KelPerl::CLONE_SKIP

The module's start-up (the bridge's boot function) and the rule that
threads do not copy its objects; scripts do not call them.

=back

=head1 OBJECT REFERENCES

The package C<KelPerl::Object> holds the class of object references:

=over 4

=item KelPerl::Object::AUTOLOAD

Sends a method call on an object reference as a message, for code compiled
before C<use KelPerl>.

=item KelPerl::Object::DESTROY

Lets the object go when its last Perl reference does.

=item KelPerl::Object::Id_2_String, Id_2_Number, Id_2_Boolean, Id_Is_Same, Id_Is_Not_Same, Id_Is_Equal, Id_Is_Not_Equal, Id_Incr, Id_Decr

The operators of object references (C<use overload>): the string, number
and truth value of an object, C<==> and C<!=> (identity), C<eq> and C<ne>
(C<isEqual:>), C<++> and C<-->.

=item KelPerl::Object::TIEHASH, FETCH, STORE, DELETE, EXISTS, FIRSTKEY, NEXTKEY, TIEARRAY, FETCHSIZE

The tie behind hash and array syntax on object references.

=back

The package C<KelPerl::Magic> (C<TIEHASH>, C<TIEARRAY>, C<TIESCALAR>,
C<FETCH>, C<STORE>, C<FETCHSIZE>, C<STORESIZE>, C<EXTEND>, C<CLEAR>,
C<DELETE>, C<EXISTS>, C<FIRSTKEY>, C<NEXTKEY>, C<PUSH>, C<POP>, C<SHIFT>,
C<UNSHIFT>, C<SPLICE>, C<DESTROY>) is the tie that keeps the objects a
Perl object's hash holds retained.

=head1 CONFIGURATION

C<%KelPerl::CONFIG> reads and sets the options of the bridge and the core
by name: C<$KelPerl::CONFIG{Perl_AutoConvert}>, C<$KelPerl::CONFIG{Trace}>.
The bridge's options start from the user defaults C<ZNPerl_>I<name>
(C<ZNPerl_AutoConvert>, C<ZNPerl_DirectInvoke>, ...). Keys cannot be
listed or deleted. The package C<KelPerl::Config> (C<TIEHASH>, C<FETCH>,
C<STORE>, C<DELETE>, C<EXISTS>, C<FIRSTKEY>, C<NEXTKEY>) is its tie.

=head1 C TYPES: THE PACKAGE Type

=over 4

=item Type->new(TYPESTRING)

A type handle of C type text (C<'unsigned int'>, C<'struct {int a; char *b;}'>).

=item Type::decode(ENCODING)

A type handle of a type encoding (C<'^c'>).

=item Type::NAME() (Type::AUTOLOAD)

A type handle of the type name after C<Type::>: C<Type::int()>.

=item $type->encoding, $type->type, $type->typeof, $type->name

The encoding and the C type name.

=item $type->expand, $type->pretty

The C declaration with every type written out, or with registered type
names, laid out over several lines.

=item $type->size, $type->sizeof, $type->align, $type->alignof

Size (negative when unknown) and alignment in bytes.

=item $type->malloc([COUNT])

A C data handle over new zero-filled memory for I<COUNT> elements.

=item $type->define(NAME)

Defines the type name I<NAME>.

=item Type::DESCR, Type::stringify, Type::REPR, Type::DESTROY

The handle's description (its C type name) and its end.

=back

=head1 C DATA AND FUNCTIONS: THE PACKAGE C

=over 4

=item C->new(NAME)

The registered datum I<NAME> (a function, global or constant that a
declaration entered).

=item C->new(TYPE, ADDRESS)

Data of I<TYPE> (text, a type handle or a datum) at I<ADDRESS> (an integer,
a symbol name or a datum).

=item C->new($obj)

The object's instance variables as a structure.

=item C->new($obj, SELECTOR)

The implementation of the object's method, with the method's signature.

=item $datum->call(ARGS...), C::NAME(ARGS...) (C::AUTOLOAD)

Calls a C function with its arguments converted by its signature, or reads
a global or constant. C<C::>I<Class> without arguments returns the class.

=item $datum->FETCH([PATH or INDEX]), $datum->STORE(VALUE [, PATH or INDEX])

Read and write the data, a member or an element.

=item $datum->typeof, $datum->sizeof, $datum->addrof, $datum->count

A type handle of the data's type, its size, its address and the element
count of memory from C<malloc>.

=item $datum->free, $datum->realloc(COUNT), $datum->offset(INDEX)

Free or resize memory from C<malloc> (a library's memory goes back through
that library's own function), or move the handle by elements.

=item $datum->define(NAME)

Enters the datum into the registry as I<NAME>.

=item C::DESCR, C::stringify, C::REPR, C::DESTROY

The handle's description and its end.

=back

=head1 INTROSPECTION: THE PACKAGE Info

=over 4

=item Info::classes([PAT]), Info::ids([PAT]), Info::protocols([PAT]), Info::types([PAT]), Info::functions([PAT]), Info::globals([PAT]), Info::constants([PAT])

Names of classes, registered objects, protocols, type names and registry
functions, globals and constants matching the glob pattern.

=item Info::references(OBJ [, PAT])

Names of the objects that refer to I<OBJ>.

=item Info::methods(CLASS [, PATTERN [, FLAGS]]), Info::ivars(CLASS [, PATTERN [, FLAGS]])

Declarations of the methods or instance variables of a class.

=item Info::argnames(CLASS, SELECTOR), Info::argtypes(CLASS, SELECTOR), Info::body(CLASS, SELECTOR), Info::language(CLASS, SELECTOR)

The argument names, argument types, source and language of a method.

=item Info::arch(), Info::os(), Info::os_version(), Info::version(), Info::varnel(), Info::copyright()

The processor, the operating system and its version, the bridge's
version, the contact text and the copyright line.

=back

=head1 APPLICATIONS: THE PACKAGE AppKit

=over 4

=item AppKit::load()

Loads the AppKit integration; 1 on success, else 0.

=item AppKit::run([SUB [, {nib => NAME, class => CLASS}]])

Makes the application, loads the nib, schedules I<SUB> on the run loop and
runs the application; returns when it ends.

=item AppKit::after { ... } [SECONDS]

Runs the sub on the application's run loop after I<SECONDS>; a sub that
dies is logged and shown.

=item AppKit::interact()

Opens an interactor window on the default Perl interpreter.

=item AppKit::browse([OBJ [, PATH]])

Opens the object browser on I<OBJ> at I<PATH>.

=back

=head1 VARIABLES

=over 4

=item $KelPerl::VERSION

The module's version.

=item $KelPerl::interp

The interpreter object (C<ZNKelPerlInterp>) of the running Perl.

=item $AppKit::NSApp

Linked to the C datum "NSApp", once the AppKit integration is loaded.

=back

=head1 LIMITS

A message forwarded to a Perl object whose selector has no types returns
an object, so callers expecting an integer (C<sortedArrayUsingSelector:>)
need a Perl method with a prototype; the methods of a class bound with
C<KelPerl::plsubclass> take and return objects only; C<SUPER::> and
C<EX::> work only inside Perl methods. Method syntax on class names works
only in code compiled after C<use KelPerl>; Perl threads do not see
objects.

=head1 SEE ALSO

F<docs/perl.md> and F<docs/limits.md> in the source tree; F<perl/demo.pl>,
a short tour.

=cut
