// The value dump: Perl's dumper writes into a temporary PerlIO stream (on a
// file of the core's, without a name) that is read back into a dynamic
// string.  The nesting limit cuts reference
// cycles.
#include "interp/KelPerlDump.h"
#include "interp/KelPerlPerl.h"

#include <KelCore/KelCore.h>

#include <unistd.h>

#include <mutex>

namespace {

// Turns a Perl value into the text of do_sv_dump for Perl code (KelPerl::repr), for C callers that
// want a new Perl string, and for a debugger that wants a plain char pointer. All of them go
// through KelPerl_DumpValue, which appends to a string that its caller prepares and clears, and
// which reports its own failures as text in that string.
const I32 kMaxNesting = 8;
const STRLEN kTextLimit = 64;

XS_INTERNAL(xsRepr) {
    dXSARGS;
    if (items != 1)
        Perl_croak(aTHX_ "Usage: KelPerl::repr(item)");
    ZNDStr out;
    ZNDStr_Init(&out);
    KelPerl_DumpValue(ST(0), &out);
    // The text is copied here, before the clear lets the buffer go.
    SV *text = newSVpvn(out.string ? out.string : "", static_cast<STRLEN>(out.length));
    ZNDStr_Clear(&out);
    ST(0) = sv_2mortal(text);
    XSRETURN(1);
}

} // namespace

extern "C" void KelPerl_DumpValue(SV *value, ZNDStr *out) {
    if (!value) {
        ZNDStr_Append(out, "SV = 0\n", -1);
        return;
    }
    if (!KelPerl_Current()) {
        ZNDStr_Append(out, "(no Perl interpreter)\n", -1);
        return;
    }
    dTHX;
    int fd = ZNKelSys_OpenTemporaryFile();
    PerlIO *stream = fd >= 0 ? PerlIO_fdopen(fd, "w+") : nullptr;
    if (!stream) {
        // A failed PerlIO_fdopen leaves the descriptor open; once it succeeds, PerlIO_close closes
        // both.
        if (fd >= 0)
            close(fd);
        ZNDStr_Append(out, "(no temporary stream for the dump)\n", -1);
        return;
    }
    do_sv_dump(0, stream, value, 0, kMaxNesting, false, kTextLimit);
    PerlIO_flush(stream);
    // After the dump the position is at the end, where a read would get nothing.
    PerlIO_rewind(stream);
    char buffer[4096];
    SSize_t got;
    while ((got = PerlIO_read(stream, buffer, sizeof buffer)) > 0)
        ZNDStr_Append(out, buffer, static_cast<int>(got));
    PerlIO_close(stream);
}

extern "C" ZN_EXPORT const char *KelPerl_DumpSV(SV *value) {
    static std::mutex lock;
    static ZNDStr *text;
    std::lock_guard<std::mutex> hold(lock);
    if (!text)
        text = ZNDStr_New();
    // KelPerl_DumpValue appends, so the shared string is emptied first.
    ZNDStr_SetLength(text, 0);
    KelPerl_DumpValue(value, text);
    return text->string ? text->string : "";
}

extern "C" void *KelPerlSV_Dump(void *value) {
    dTHX;
    ZNDStr out;
    ZNDStr_Init(&out);
    KelPerl_DumpValue(static_cast<SV *>(value), &out);
    SV *text = newSVpvn(out.string ? out.string : "", static_cast<STRLEN>(out.length));
    ZNDStr_Clear(&out);
    return text;
}

void KelPerl_InitDump(pTHX) { KelPerl_NewXS(aTHX_ "KelPerl::repr", xsRepr); }
