// Interpreters the bridge makes for Objective-C hosts, and evaluation in
// the current interpreter.  Every error is caught inside Perl (G_EVAL) and
// handed back as text; no Perl die crosses into Objective-C.
#include "interp/KelPerlEmbed.h"
#include "interp/KelPerlPerl.h"
#include "interp/KelPerlSafePoint.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
// Creates, enters and destroys Perl interpreters for a host and runs code in them. Create sets
// Perl up once per process, builds an interpreter, and runs its startup text through the same Eval
// that serves later calls. Eval and Call both pass what Perl left on its stack to outcome, which
// yields copied values or the error text. Apart from the name check and the calls that switch,
// make or destroy interpreters, the functions here work on whichever interpreter is current, so a
// caller enters the right one first and leaves it afterwards.
void boot_KelPerl(pTHX_ CV *cv);
void boot_DynaLoader(pTHX_ CV *cv);
}

namespace {

std::once_flag sSysInit;

void xsInit(pTHX) {
    newXS("DynaLoader::boot_DynaLoader", boot_DynaLoader, __FILE__);
    newXS("KelPerl::bootstrap", boot_KelPerl, __FILE__);
}

char *copyError(pTHX_ SV *error) {
    STRLEN length = 0;
    const char *text = SvPV(error, length);
    // The extra byte takes the NUL that Perl keeps after the text. The copy is malloc'ed so that
    // it outlives the interpreter it came from.
    char *copy = static_cast<char *>(malloc(length + 1));
    if (copy)
        memcpy(copy, text, length + 1);
    return copy;
}

// The error text as a new value: without one trailing newline or "\t(in cleanup) ".
SV *errorText(pTHX) {
    SV *text = newSVsv(ERRSV);
    STRLEN length = 0;
    const char *chars = SvPV(text, length);
    const char cleanup[] = "\t(in cleanup) ";
    if (length >= sizeof cleanup - 1 && memcmp(chars, cleanup, sizeof cleanup - 1) == 0)
        sv_chop(text, SvPVX(text) + sizeof cleanup - 1);
    // sv_chop moved the start of the text, so pointer and length are read again. For example,
    // "\t(in cleanup) bad\n" has 18 characters; 14 are chopped, and dropping the newline leaves
    // "bad" with length 3.
    chars = SvPV(text, length);
    if (length && chars[length - 1] == '\n')
        SvCUR_set(text, length - 1);
    return text;
}

// The values from `first` to the top of the stack, as the result.
SV *collect(pTHX_ I32 count) {
    dSP;
    SV *result = nullptr;
    if (count == 1) {
        result = newSVsv(TOPs);
    } else if (count > 1) {
        AV *array = newAV();
        av_extend(array, count - 1);
        // SP points at the last value: with a count of 3 the loop reads SP-2, SP-1 and SP, which
        // keeps their order. Copies are needed because the callers free Perl's temporaries next.
        for (I32 k = 0; k < count; k++)
            av_store(array, k, newSVsv(*(SP - count + 1 + k)));
        result = reinterpret_cast<SV *>(array);
    }
    SP -= count;
    PUTBACK;
    return result;
}

// What an evaluation or call with G_EVAL left: its `count` values, or the
// error text (*failed set, $@ cleared).
SV *outcome(pTHX_ I32 count, int *failed) {
    if (!SvTRUE(ERRSV))
        return collect(aTHX_ count);
    dSP;
    // A failed scalar call still leaves one undef on the stack, so the count is popped here too.
    SP -= count;
    PUTBACK;
    *failed = 1;
    SV *result = errorText(aTHX);
    sv_setpvs(ERRSV, "");
    return result;
}

} // namespace

// The returned interpreter belongs in the matching Leave, so pairs can nest.
void *KelPerlEmbed_Enter(void *interp) {
    void *previous = KelPerl_Current();
    if (interp != previous)
        PERL_SET_CONTEXT(static_cast<PerlInterpreter *>(interp));
    return previous;
}

void KelPerlEmbed_Leave(void *previous) {
    if (KelPerl_Current() != previous)
        PERL_SET_CONTEXT(static_cast<PerlInterpreter *>(previous));
}

void *KelPerlEmbed_Create(const char *program, const char *const *inc, size_t count,
                          const char *startup, char **error) {
    *error = nullptr;
    bool initialised = false;
    std::call_once(sSysInit, [&initialised] {
        // Only when no Perl runs yet: a perl that loaded the bridge did it.
        if (!KelPerl_Current()) {
            int argc = 0;
            char **argv = nullptr, **env = nullptr;
            PERL_SYS_INIT3(&argc, &argv, &env);
            initialised = true;
        }
    });
    // Read before the new interpreter becomes current, so that the later exits can put it back.
    void *previous = KelPerl_Current();
    PerlInterpreter *perl = perl_alloc();
    if (!perl) {
        *error = strdup("Cannot allocate perl interp!");
        return nullptr;
    }
    // Perl makes its thread key with its first interpreter: before that, the
    // current-interpreter look-up would read whatever the process's first key
    // holds.
    if (initialised)
        KelPerl_MarkStarted();
    PERL_SET_CONTEXT(perl);
    perl_construct(perl);
    dTHXa(perl);
    // END blocks now wait for perl_destruct, so those of code evaluated later run as well.
    PL_exit_flags |= PERL_EXIT_DESTRUCT_END;
    // The trivial program gives perl_parse something to compile; without one Perl would read its
    // program from standard input.
    const char *argv[] = {program && *program ? program : "perl", "-e", "1;", nullptr};
    int status = perl_parse(perl, xsInit, 3, const_cast<char **>(argv), nullptr);
    if (status == 0)
        status = perl_run(perl);
    if (status != 0) {
        char text[64];
        snprintf(text, sizeof text, "perl_parse returned %d", status);
        *error = strdup(text);
        // Destroy finds this interpreter current and leaves none, so Leave must follow it to bring
        // back the caller's.
        KelPerlEmbed_Destroy(perl);
        KelPerlEmbed_Leave(previous);
        return nullptr;
    }
    AV *incAV = GvAVn(PL_incgv);
    // This opens `count` empty slots in front: with two directories they fill 0 and 1, and Perl's
    // own start at 2.
    av_unshift(incAV, static_cast<SSize_t>(count));
    for (size_t k = 0; k < count; k++)
        av_store(incAV, static_cast<SSize_t>(k), newSVpv(inc[k], 0));
    // Perl's exit would end the host: in an interpreter of a host it dies.
    const char guard[] =
        "*CORE::GLOBAL::exit = sub { die sprintf(\"exit(%d) called\\n\", $_[0] // 0) }; 1";
    int failed = 0;
    // This runs before `startup` because Perl looks for the override when it compiles a call to
    // exit. Afterwards exit(3) dies with "exit(3) called".
    SvREFCNT_dec(
        static_cast<SV *>(KelPerlEmbed_Eval(guard, sizeof guard - 1, nullptr, 0, 0, &failed)));
    SV *result =
        static_cast<SV *>(KelPerlEmbed_Eval(startup, strlen(startup), nullptr, 0, 0, &failed));
    if (failed) {
        // The message is built while `result` still lives, and copied out of Perl's memory before
        // the interpreter goes.
        SV *text = sv_2mortal(
            newSVpvf("Cannot start perl: '%s' returned error: %" SVf, startup, SVfARG(result)));
        *error = copyError(aTHX_ text);
    }
    SvREFCNT_dec(result);
    if (failed) {
        KelPerlEmbed_Destroy(perl);
        KelPerlEmbed_Leave(previous);
        return nullptr;
    }
    KelPerlEmbed_Leave(previous);
    return perl;
}

void KelPerlEmbed_Destroy(void *interp) {
    void *previous = KelPerl_Current();
    auto *perl = static_cast<PerlInterpreter *>(interp);
    // Destruction can run Perl code, such as END blocks and DESTROY methods, which needs this
    // interpreter to be current.
    PERL_SET_CONTEXT(perl);
    perl_destruct(perl);
    perl_free(perl);
    PERL_SET_CONTEXT(previous == interp ? nullptr : static_cast<PerlInterpreter *>(previous));
}

void *KelPerlEmbed_Eval(const char *text, size_t length, const char *package, int isFile, int list,
                        int *failed) {
    dTHX;
    *failed = 0;
    ENTER;
    SAVETMPS;
    // With package Foo and text "bar()" the code becomes "{ package Foo; bar() }", whose last
    // statement gives the value.
    SV *code = sv_2mortal(newSVpvs(""));
    if (package)
        sv_catpvf(code, "{ package %s; ", package);
    if (isFile) {
        // The name travels in a variable: no quoting can go wrong.
        SV *name = get_sv("KelPerl::_file", GV_ADD);
        sv_setpvn(name, text, length);
        // The name moves to a lexical at once, so a nested file run that sets the global cannot
        // change it. The file is opened first because `do` reports an unreadable one only through
        // undef and $!.
        sv_catpvs(code, "my $kelperl_file = $KelPerl::_file; "
                        "open(my $kelperl_fh, '<', $kelperl_file) "
                        "or die \"cannot run $kelperl_file: $!\\n\"; close $kelperl_fh; "
                        "local $@; my @kelperl_r = wantarray ? do $kelperl_file "
                        ": scalar(do $kelperl_file); die $@ if $@; "
                        "wantarray ? @kelperl_r : $kelperl_r[0]");
    } else {
        sv_catpvn(code, text, length);
    }
    if (package)
        sv_catpvs(code, " }");
    sv_setpvs(ERRSV, "");
    // G_EVAL stops a die inside eval_sv, so control comes back to the matching end call.
    KelPerl_InboundBegins();
    I32 count = eval_sv(code, (list ? G_LIST : G_SCALAR) | G_EVAL);
    KelPerl_InboundEnds();
    // The values may be temporaries, so they are copied before FREETMPS; the result itself is not
    // a temporary and survives it.
    SV *result = outcome(aTHX_ count, failed);
    FREETMPS;
    LEAVE;
    return result;
}

void *KelPerlEmbed_Call(void *code, void *const *args, size_t count, int list, int *failed) {
    dTHX;
    *failed = 0;
    ENTER;
    SAVETMPS;
    dSP;
    PUSHMARK(SP);
    EXTEND(SP, static_cast<SSize_t>(count));
    // The stack was extended for all arguments, so PUSHs needs no check. It takes no reference:
    // the arguments stay the caller's.
    for (size_t k = 0; k < count; k++)
        PUSHs(static_cast<SV *>(args[k]));
    PUTBACK;
    sv_setpvs(ERRSV, "");
    KelPerl_InboundBegins();
    I32 n = call_sv(static_cast<SV *>(code), (list ? G_LIST : G_SCALAR) | G_EVAL);
    KelPerl_InboundEnds();
    SV *result = outcome(aTHX_ n, failed);
    FREETMPS;
    LEAVE;
    return result;
}

int KelPerlEmbed_IsPackageName(const char *name) {
    const char *p = name;
    if (p[0] == ':' && p[1] == ':')
        p += 2;
    if (!*p)
        return 0;
    // Each turn reads one identifier and its separator. "A::B" passes, while "A::" fails because
    // nothing follows the separator, and "A:B" fails at the single colon.
    for (;;) {
        if (!(isalpha(static_cast<unsigned char>(*p)) || *p == '_'))
            return 0;
        while (isalnum(static_cast<unsigned char>(*p)) || *p == '_')
            p++;
        if (!*p)
            return 1;
        if (p[0] != ':' || p[1] != ':')
            return 0;
        p += 2;
    }
}

void KelPerlEmbed_CreatePackage(const char *name) {
    dTHX;
    (void)gv_stashpv(name, GV_ADD);
}

void *KelPerlEmbed_Variable(const char *name, char sigil) {
    dTHX;
    switch (sigil) {
    case '@': return get_av(name, GV_ADD);
    case '%': return get_hv(name, GV_ADD);
    default: return get_sv(name, GV_ADD);
    }
}

int KelPerlEmbed_Assign(void *variable, char sigil, void *value) {
    dTHX;
    SV *v = static_cast<SV *>(value);
    if (sigil == '$') {
        sv_setsv(static_cast<SV *>(variable), v);
        return 0;
    }
    // An array or hash is taken bare as well as by reference, since Eval and Call return several
    // values as a bare array.
    SV *target = v && SvROK(v) ? SvRV(v) : v;
    if (sigil == '@') {
        // The type is tested before the variable is cleared, so a value that does not fit returns
        // 1 and leaves the variable as it was.
        if (!target || SvTYPE(target) != SVt_PVAV)
            return 1;
        AV *from = reinterpret_cast<AV *>(target);
        AV *to = static_cast<AV *>(variable);
        av_clear(to);
        for (SSize_t k = 0; k <= av_top_index(from); k++) {
            SV **item = av_fetch(from, k, 0);
            // A slot that was never filled fetches as null and becomes a fresh undef.
            av_store(to, k, item ? newSVsv(*item) : newSV(0));
        }
        return 0;
    }
    if (!target || SvTYPE(target) != SVt_PVHV)
        return 1;
    HV *from = reinterpret_cast<HV *>(target);
    HV *to = static_cast<HV *>(variable);
    hv_clear(to);
    hv_iterinit(from);
    // The hash takes over the copied value but not the key; the final 0 has Perl compute the key's
    // hash.
    while (HE *entry = hv_iternext(from))
        (void)hv_store_ent(to, hv_iterkeysv(entry), newSVsv(hv_iterval(from, entry)), 0);
    return 0;
}

void *KelPerlEmbed_INC(void) {
    dTHX;
    return GvAVn(PL_incgv);
}

void KelPerlEmbed_AppendINC(const char *directory) {
    dTHX;
    av_push(GvAVn(PL_incgv), newSVpv(directory, 0));
}

void *KelPerlEmbed_NewString(const char *text) {
    dTHX;
    SV *value = newSVpv(text, 0);
    // This only sets a flag and converts nothing, so `text` must already be UTF-8.
    SvUTF8_on(value);
    return value;
}

void KelPerlEmbed_Drop(void *sv) {
    dTHX;
    // SvREFCNT_dec accepts null, so an evaluation's empty result can be dropped too.
    SvREFCNT_dec(static_cast<SV *>(sv));
}

const char *KelPerlEmbed_Text(void *sv, size_t *length) {
    dTHX;
    STRLEN n = 0;
    // SvPVutf8 may convert the value itself to UTF-8; the length counts bytes, not characters.
    const char *text = SvPVutf8(static_cast<SV *>(sv), n);
    *length = n;
    return text;
}
