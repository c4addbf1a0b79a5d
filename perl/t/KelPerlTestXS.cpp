// The fixtures as XSUBs: objects travel as addresses, which the tests turn
// into object references with KelPerl::lookup and back with $$reference.
#define PERL_NO_GET_CONTEXT
#include <EXTERN.h>
#include <XSUB.h>
#include <perl.h>

#include "KelPerlTestFixtures.h"

// Gives each fixture an unmangled, visible C symbol with the signature Perl expects of an XSUB. A
// call takes addresses, numbers or text from the Perl stack, passes them to a C fixture, and
// leaves at most one result in ST(0). Some subs instead receive the address of a function and call
// it through a cast, so the caller must pass one of exactly that signature. The cv parameter
// serves only the usage errors, hence its unused mark.
#define FIXTURE(name)                                                                              \
    extern "C" __attribute__((visibility("default"))) void KelPerlFixtureXS_##name(                \
        pTHX_ CV *cv [[maybe_unused]])

namespace {
// Reads the value as unsigned, so an address with its top bit set is not taken for a negative
// number.
uintptr_t address(pTHX_ SV *value) { return static_cast<uintptr_t>(SvUV(value)); }
} // namespace

FIXTURE(new_probe) {
    dXSARGS;
    // The items test comes first because ST(0) holds no argument when the sub is called without
    // any; the flag is then 0. Perl still leaves room for one return value.
    ST(0) = sv_2mortal(newSVuv(KelPerlFixture_NewProbe(items > 0 && SvTRUE(ST(0)))));
    XSRETURN(1);
}

FIXTURE(retain_count) {
    dXSARGS;
    if (items != 1)
        croak_xs_usage(cv, "address");
    // ST(0) is both the argument and the return slot, so the address is read before the result
    // replaces it.
    ST(0) = sv_2mortal(newSViv(KelPerlFixture_RetainCount(address(aTHX_ ST(0)))));
    XSRETURN(1);
}

FIXTURE(release) {
    dXSARGS;
    if (items != 1)
        croak_xs_usage(cv, "address");
    KelPerlFixture_Release(address(aTHX_ ST(0)));
    XSRETURN_EMPTY;
}

FIXTURE(deallocs) {
    dXSARGS;
    PERL_UNUSED_VAR(items);
    ST(0) = sv_2mortal(newSViv(KelPerlFixture_Deallocs()));
    XSRETURN(1);
}

FIXTURE(new_pool) {
    dXSARGS;
    PERL_UNUSED_VAR(items);
    ST(0) = sv_2mortal(newSVuv(KelPerlFixture_NewPool()));
    XSRETURN(1);
}

FIXTURE(drain_pool) {
    dXSARGS;
    if (items != 1)
        croak_xs_usage(cv, "address");
    KelPerlFixture_DrainPool(address(aTHX_ ST(0)));
    XSRETURN_EMPTY;
}

FIXTURE(protocol) {
    dXSARGS;
    PERL_UNUSED_VAR(items);
    ST(0) = sv_2mortal(newSVuv(KelPerlFixture_Protocol()));
    XSRETURN(1);
}

FIXTURE(raising_array) {
    dXSARGS;
    PERL_UNUSED_VAR(items);
    ST(0) = sv_2mortal(newSVuv(KelPerlFixture_NewRaisingArray()));
    XSRETURN(1);
}

FIXTURE(value) {
    dXSARGS;
    if (items != 1)
        croak_xs_usage(cv, "kind");
    ST(0) = sv_2mortal(newSVuv(KelPerlFixture_Value(SvPV_nolen(ST(0)))));
    XSRETURN(1);
}

FIXTURE(describe) {
    dXSARGS;
    if (items != 1)
        croak_xs_usage(cv, "address");
    SV *text = newSVpv(KelPerlFixture_Describe(address(aTHX_ ST(0))), 0);
    // The bytes are already UTF-8 and are only marked so, not converted. Without the mark Perl
    // would count a two-byte letter as two characters.
    SvUTF8_on(text);
    ST(0) = sv_2mortal(text);
    XSRETURN(1);
}

FIXTURE(bundle_of) {
    dXSARGS;
    if (items != 1)
        croak_xs_usage(cv, "class");
    const char *path = KelPerlFixture_BundlePath(SvPV_nolen(ST(0)));
    // A null path becomes undef, which a script can tell from an empty string. PL_sv_undef is a
    // shared value and must not be made mortal.
    ST(0) = path ? sv_2mortal(newSVpv(path, 0)) : &PL_sv_undef;
    XSRETURN(1);
}

FIXTURE(interp_count) {
    dXSARGS;
    PERL_UNUSED_VAR(items);
    ST(0) = sv_2mortal(newSViv(KelPerlFixture_InterpCount()));
    XSRETURN(1);
}

FIXTURE(default_interp) {
    dXSARGS;
    PERL_UNUSED_VAR(items);
    ST(0) = sv_2mortal(newSVuv(KelPerlFixture_DefaultInterp()));
    XSRETURN(1);
}

// Calls a C function `char *(const char *)` found with dl_find_symbol.
FIXTURE(call_text_function) {
    dXSARGS;
    if (items != 2)
        croak_xs_usage(cv, "function, text");
    auto function = reinterpret_cast<char *(*)(const char *)>(address(aTHX_ ST(0)));
    char *result = function(SvPV_nolen(ST(1)));
    ST(0) = result ? sv_2mortal(newSVpv(result, 0)) : &PL_sv_undef;
    XSRETURN(1);
}

// Stores only the low eight bits of the value: 256 writes 0 and -1 writes 255.
FIXTURE(set_byte) {
    dXSARGS;
    if (items != 2)
        croak_xs_usage(cv, "address, value");
    *reinterpret_cast<unsigned char *>(address(aTHX_ ST(0))) =
        static_cast<unsigned char>(SvIV(ST(1)));
    XSRETURN_EMPTY;
}

// Calls KelPerl_ExceptionFromError (given by address): the exception's address.
FIXTURE(exception_from_error) {
    dXSARGS;
    if (items != 1)
        croak_xs_usage(cv, "function");
    auto function = reinterpret_cast<void *(*)(void)>(address(aTHX_ ST(0)));
    ST(0) = sv_2mortal(newSVuv(reinterpret_cast<uintptr_t>(function())));
    XSRETURN(1);
}

// Calls KelPerl_ErrorFromException(prefix, exception) (given by address): croaks.
FIXTURE(error_from_exception) {
    dXSARGS;
    if (items != 3)
        croak_xs_usage(cv, "function, prefix, exception");
    auto function = reinterpret_cast<void (*)(const char *, void *)>(address(aTHX_ ST(0)));
    // An undefined prefix is passed as null, while an empty string stays an empty text.
    const char *prefix = SvOK(ST(1)) ? SvPV_nolen(ST(1)) : nullptr;
    function(prefix, reinterpret_cast<void *>(address(aTHX_ ST(2))));
    XSRETURN_EMPTY;
}

namespace {
// The printer takes a va_list, which only a variadic function can build, so the pointer waits here
// for warnThrough. It must be set before each call with a new printer.
void (*sWarning)(const char *, va_list);
void warnThrough(const char *format, ...) {
    va_list args;
    va_start(args, format);
    sWarning(format, args);
    va_end(args);
}
} // namespace

// Calls the warning printer KelPerl_Warning (given by address) with "%s: %d".
FIXTURE(warning) {
    dXSARGS;
    if (items != 3)
        croak_xs_usage(cv, "function, text, number");
    sWarning = reinterpret_cast<void (*)(const char *, va_list)>(address(aTHX_ ST(0)));
    // The cast matters because %d reads an int while SvIV may give a wider integer. With "disk"
    // and 3 the printer receives what formats as "disk: 3".
    warnThrough("%s: %d", SvPV_nolen(ST(1)), static_cast<int>(SvIV(ST(2))));
    XSRETURN_EMPTY;
}

FIXTURE(class_named) {
    dXSARGS;
    if (items != 1)
        croak_xs_usage(cv, "name");
    ST(0) = sv_2mortal(newSVuv(KelPerlFixture_ClassNamed(SvPV_nolen(ST(0)))));
    XSRETURN(1);
}

FIXTURE(send_on_thread) {
    dXSARGS;
    if (items != 2)
        croak_xs_usage(cv, "address, selector");
    ST(0) = sv_2mortal(
        newSVpv(KelPerlFixture_SendOnThread(address(aTHX_ ST(0)), SvPV_nolen(ST(1))), 0));
    XSRETURN(1);
}

FIXTURE(hand_over) {
    dXSARGS;
    if (items != 3)
        croak_xs_usage(cv, "address, selector, text");
    // Returns without waiting for the new thread. That thread blocks until the main thread
    // performs the selector, so waiting here on the main thread would deadlock; the script asks
    // hand_over_result instead.
    KelPerlFixture_HandOver(address(aTHX_ ST(0)), SvPV_nolen(ST(1)), SvPV_nolen(ST(2)));
    XSRETURN_EMPTY;
}

FIXTURE(hand_over_result) {
    dXSARGS;
    PERL_UNUSED_VAR(items);
    const char *text = KelPerlFixture_HandOverResult();
    // Undef means the thread is still running; an empty string means it ended without catching
    // anything.
    ST(0) = text ? sv_2mortal(newSVpv(text, 0)) : &PL_sv_undef;
    XSRETURN(1);
}

FIXTURE(call_with_temporary) {
    dXSARGS;
    if (items != 2)
        croak_xs_usage(cv, "address, selector");
    ST(0) = sv_2mortal(
        newSViv(KelPerlFixture_CallWithTemporary(address(aTHX_ ST(0)), SvPV_nolen(ST(1)))));
    XSRETURN(1);
}

FIXTURE(autorelease) {
    dXSARGS;
    if (items != 1)
        croak_xs_usage(cv, "address");
    KelPerlFixture_Autorelease(address(aTHX_ ST(0)));
    XSRETURN_EMPTY;
}
