# Declarations from Perl (KelPerl::cdef, cinclude, cimp, unparse, dyload)
# and the introspection functions of the package Info.
use strict;
use warnings;
use Test::More;
use File::Temp ();
use KelPerl;
use KelPerlTest;

sub error_of { my ($code) = @_; eval { $code->(); 1 } ? '' : $@ }

subtest 'cdef' => sub {
    like(KelPerl::cdef('int abs(int);', {out => 1}), qr/^abs\s+<.*i.*>/m, '"out" lists what it read');
    is(KelPerl::cdef('int abs(int);'), '', 'without "out" no text');
    is(C::abs(-4), 4, 'the function is defined');
    KelPerl::cdef('long labs(long);', {no_def => 1});
    like(error_of(sub { C::labs(-1) }), qr/^no C datum "labs"/, '"no_def" defines nothing');
    KelPerl::cdef('long labs(long);', {no_def => 0});
    is(C::labs(-2), 2, 'a false value does not count');
    like(error_of(sub { KelPerl::cdef('int x;', {prefix => 'a b'}) }), qr/^bad prefix "a b"/, 'a blank');
    is(KelPerl::cdef('int abs(int);', {prefix => ''}), '', 'an empty prefix');
    like(error_of(sub { KelPerl::cdef('int x;', [1]) }), qr/^flags argument is not a hash/, 'flags');
    like(error_of(sub { KelPerl::cdef('int (;') }), qr/parse error/, 'a parse error');
    like(error_of(sub { KelPerl::cdefine() }), qr/^Usage: KelPerl::cdef\(stuff\[,flags\]\)/, 'usage');
};

subtest 'prototypes as the C library manual pages write them' => sub {
    KelPerl::cdef(<<'END');
size_t strlen(const char *s);
void *memcpy(void dest[restrict .n], const void src[restrict .n],
             size_t n);
size_t fwrite(const void ptr[restrict .size * .nmemb],
             size_t size, size_t nmemb,
             FILE *restrict stream);
ssize_t getline(char **restrict lineptr, size_t *restrict n,
                FILE *restrict stream);
int snprintf(char str[restrict .size], size_t size,
            const char *restrict format, ...);
FILE *fopen(const char *restrict pathname, const char *restrict mode);
int fclose(FILE *stream);
END
    is_deeply({map { $_ => C->new($_)->typeof->encoding } qw(strlen memcpy fwrite getline snprintf)},
              {strlen => '<"?"Q"s"*>', memcpy => '<"?"^v"dest"^v"src"^v"n"Q>',
               fwrite => '<"?"Q"ptr"^v"size"Q"nmemb"Q"stream"^{_IO_FILE}>',
               getline => '<"?"q"lineptr"^*"n"^Q"stream"^{_IO_FILE}>',
               snprintf => '<"?"i"str"^c"size"Q"format"*"...".>'}, 'the declared types');
    my ($printed, $copy) = (Type::char()->malloc(16), Type::char()->malloc(16));
    is(C::snprintf($printed, 16, '%s-%d', 'ab', 7), 4, 'snprintf');
    C::memcpy($copy, $printed, 5);
    is_deeply([C::strlen('hello'), map { $copy->FETCH($_) } 0 .. 4], [5, unpack('C*', "ab-7\0")],
              'strlen and memcpy');
    my $dir = File::Temp::tempdir(CLEANUP => 1);
    my $stream = C::fopen("$dir/lines", 'w');
    is(C::fwrite($printed, 1, 4, $stream), 4, 'fwrite');
    C::fclose($stream);
    $stream = C::fopen("$dir/lines", 'r');
    my ($line, $size) = (Type->new('STR')->malloc, Type->new('size_t')->malloc);
    is_deeply([C::getline($line, $size, $stream), $line->FETCH], [4, 'ab-7'], 'getline');
    C::fclose($stream);
    my @names = qw(size_t ssize_t ptrdiff_t off_t intptr_t uintptr_t int8_t uint8_t int16_t uint16_t
                   int32_t uint32_t int64_t uint64_t intmax_t uintmax_t wchar_t);
    is(join(' ', map { Type->new($_)->encoding } @names, 'FILE *'),
       'Q q q q q Q c C s S i I q Q q Q i ^{_IO_FILE}', 'the C library type names');
};

subtest 'cinclude' => sub {
    my $dir = File::Temp::tempdir(CLEANUP => 1);
    local $ENV{TMPDIR} = $dir;
    my $header = "$dir/h.h";
    open my $fh, '>', $header or die;
    print $fh "#ifdef KEL_WIDE\nlong kel_wide(long);\n#else\nint kel_narrow(int);\n#endif\n";
    close $fh;
    like(KelPerl::cinclude($header, {cpp => '-DKEL_WIDE', out => 1}), qr/kel_wide/, 'the preprocessor ran');
    my $marker = "$dir/made";
    my $out = eval { KelPerl::cinclude($header, {cpp => "-DX;touch\$IFS$marker -D'Y|Z'", out => 1}) };
    ok(!-e $marker, 'shell punctuation runs nothing');
    is_deeply([grep { $_ ne 'h.h' } map { s{.*/}{}r } glob("$dir/* $dir/.*[!.]*")], [],
              'the temporary file is gone');
    like(KelPerl::cinclude($header, {out => 1}), qr/kel_narrow/, 'without cpp the file itself');
    like(error_of(sub { KelPerl::cinclude("$dir/none.h") }), qr/./, 'a missing file croaks');
};

subtest 'cimp, unparse, dyload' => sub {
    like(error_of(sub { KelPerl::cimp('kel_no_such_declarations') }),
         qr/^KelPerl::cimp: \w+: .*kel_no_such_declarations/, 'a missing declaration file');
    my $object = NSObject->new;
    my $text = KelPerl::unparse($object);
    like($text, qr/\@interface NSObject/, 'an instance gives its class');
    is(KelPerl::unparse(NSObject->class), $text, 'the class');
    is(KelPerl::unparse(KelPerl::lookup('#NSObject')), $text, 'the metaclass');
    like(KelPerl::unparse(object_at(Fixture::protocol())), qr/\@protocol NSCopying/, 'a protocol');
    like(error_of(sub { KelPerl::unparse('kel no such thing') }), qr/^KelPerl::unparse: object arg: /,
         'no object');
    like(error_of(sub { KelPerl::unparse(NSObject->class, 1) }), qr/^flags argument is not a hash/, 'flags');
    like(error_of(sub { KelPerl::dyload('/kel/no/such/library.so') }),
         qr/^LoadLibrary\("\/kel\/no\/such\/library.so"\) error /, 'a missing library');
    like(error_of(sub { KelPerl::dyload() }), qr/^Usage: KelPerl::dyload\(files\.\.\.\)/, 'usage');
};

subtest 'Info listings' => sub {
    my @all = Info::classes();
    ok(@all > 100, 'every class');
    is_deeply([Info::classes('NSMutableArra?')], ['NSMutableArray'], 'a glob pattern');
    like(error_of(sub { Info::classes(1, 2) }), qr/^Usage: Info::classes\(\[pat\]\)/, 'usage');
    ok(grep({ $_ eq 'NSRect' } Info::types('NSRec*')), 'type names');
    KelPerl::cdef('int abs(int);');
    is_deeply([Info::functions('abs')], ['abs'], 'C functions');
    is_deeply([Info::methods('NSObject', 'hash', {name => 1})], ['hash'], 'method names');
    is_deeply([Info::methods('NSObject', 'respondsTo*', {name => 1})],
              ['respondsTo:', 'respondsToSelector:'], 'several method names, one element each');
    is_deeply([Info::globals('_cf_Perl_Direct*')], ['_cf_Perl_DirectInvoke'], 'an option by its name');
    is(scalar(grep { /^_cf_Perl_/ } Info::globals('*Perl*')), 12, "any pattern reaches the options");
    ok(!grep({ /^_cf_/ } Info::globals()), 'a listing of every global leaves them out');
    my $decl = Info::methods('NSObject', 'hash', {decomp => 1});
    like($decl, qr/hash/, '"decomp": one string');
    is_deeply([Info::methods('NSObject', 'hash', {who => 1})], ['NSObject hash'], '"who": pairs');
    like(error_of(sub { Info::methods(NSObject->new) }), qr/not a class/, 'an instance');
    like(error_of(sub { Info::methods(undef) }), qr/^Nil class/, 'nil');
    like(error_of(sub { Info::methods('NSObject', undef, 1) }), qr/^flag argument is not a hash/, 'flags');
    is_deeply([Info::argnames('NSObject', 'isEqual:')], [qw(self _cmd a0)], 'argument names');
    is((Info::argtypes('NSObject', 'isEqual:'))[2], 'SEL', 'argument types');
    like(error_of(sub { Info::argnames('NSObject', 'kelNoSuchSelector:') }),
         qr/^illegal selector "kelNoSuchSelector:"/, 'an unregistered selector');
    like(error_of(sub { Info::body('NSObject') }), qr/^Usage: Info::body\(class,selector\)/, 'usage');
    my $object = NSObject->new;
    my $array = NSMutableArray->array;
    $array->addObject_($object);
    ok(scalar(grep { /GSMutableArray|NSMutableArray/ } Info::references($object)), 'references');
};

subtest 'system information' => sub {
    is(Info::arch(), 'x86_64', 'arch');
    is(Info::os(), 'LINUX', 'os');
    like(Info::os_version(), qr/^\d/, 'os version');
    is(Info::version(), '5.1r2', 'version');
    like(error_of(sub { Info::arch(1) }), qr/^Usage: Info::arch\(\)/, 'arch with an argument');
    ok(defined Info::varnel() && defined Info::copyright(), 'contact and copyright');
};

done_testing;
