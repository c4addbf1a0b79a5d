// The hash KelPerl::CONFIG: its keys are the names of the C globals
// "_cf_<key>" (the bridge's options and the core's), read and written at
// once.  It has no keys of its own.
#include "interp/KelPerlOptions.h"
#include "interp/KelPerlPerl.h"

#include <KelCore/ZNCFun.h>

#include <climits>
#include <initializer_list>

namespace {

// The global "_cf_<key>"; croaks with the core's message.
ZNCFunEntry *optionEntry(pTHX_ SV *key) {
    // Connects a tied Perl hash to C globals, so reading or writing a key goes straight to the
    // variable's memory with no copy kept in between. optionEntry turns a key into a checked
    // global for FETCH and STORE, while EXISTS repeats the lookup to give its own error.
    // KelPerl_InitConfig registers the methods before it ties the hash.
    STRLEN length = 0;
    const char *text = SvPV(key, length);
    SV *name = sv_2mortal(newSVpvs("_cf_"));
    sv_catpvn(name, text, length);
    ZNDStr err;
    ZNDStr_Init(&err);
    ZNCFunEntry *entry = ZNCFun_LookupGlobal(SvPV_nolen(name), 1, &err);
    if (!entry)
        KelPerl_CroakDStr(aTHX_ nullptr, &err);
    // Cleared before the type check, because a croak there would jump past any later cleanup.
    ZNDStr_Clear(&err);
    // Comparing the whole type string lets callers look at its first character alone: "C" is read
    // as an unsigned char and "i" as an int.
    if (!entry->address || !entry->parsedType ||
        (strcmp(entry->parsedType, "C") != 0 && strcmp(entry->parsedType, "i") != 0))
        Perl_croak(aTHX_ "KelPerl::CONFIG: \"%s\" is not a boolean or integer option", entry->name);
    return entry;
}

XS_INTERNAL(xsFetch) {
    dXSARGS;
    KelPerl_NeedState(aTHX_ "KelPerl::Config::FETCH");
    if (items != 2)
        Perl_croak(aTHX_ "Usage: KelPerl::Config::FETCH(x,ctrl)");
    ZNCFunEntry *entry = optionEntry(aTHX_ ST(1));
    IV value = entry->parsedType[0] == 'C' ? *static_cast<unsigned char *>(entry->address)
                                           : *static_cast<int *>(entry->address);
    ST(0) = sv_2mortal(newSViv(value));
    XSRETURN(1);
}

XS_INTERNAL(xsStore) {
    dXSARGS;
    KelPerl_NeedState(aTHX_ "KelPerl::Config::STORE");
    if (items != 3)
        Perl_croak(aTHX_ "Usage: KelPerl::Config::STORE(x,ctrl,val)");
    ZNCFunEntry *entry = optionEntry(aTHX_ ST(1));
    SV *value = ST(2);
    // Truth is stored as 1 or 0, so 256 sets the option to 1 instead of being cut to a zero byte.
    if (entry->parsedType[0] == 'C') {
        *static_cast<unsigned char *>(entry->address) = SvTRUE(value) ? 1 : 0;
    } else {
        // Text such as "abc" is refused instead of counting as 0; a fraction passes and is
        // truncated by SvIV, so 3.7 stores 3.
        if (!looks_like_number(value))
            Perl_croak(aTHX_ "KelPerl::CONFIG: %s takes an integer", entry->name);
        IV number = SvIV(value);
        // An IV can be wider than an int: 2147483648 croaks here instead of wrapping to a negative
        // number.
        if (number < INT_MIN || number > INT_MAX)
            Perl_croak(aTHX_ "KelPerl::CONFIG: %s takes a 32-bit integer", entry->name);
        *static_cast<int *>(entry->address) = static_cast<int>(number);
    }
    XSRETURN_EMPTY;
}

// A known key exists, so that `local $KelPerl::CONFIG{key}` saves and puts
// back its value; the hash has no other keys to ask about.
XS_INTERNAL(xsExists) {
    dXSARGS;
    KelPerl_NeedState(aTHX_ "KelPerl::Config::EXISTS");
    if (items == 2 && SvOK(ST(1))) {
        STRLEN length = 0;
        const char *key = SvPV(ST(1), length);
        SV *name = sv_2mortal(newSVpvs("_cf_"));
        sv_catpvn(name, key, length);
        ZNDStrHolder ignored;
        ZNCFunEntry *entry = ZNCFun_LookupGlobal(SvPV_nolen(name), 1, ignored.get());
        // These conditions must stay in step with optionEntry, or a key could be reported as
        // existing and then croak when fetched.
        if (entry && entry->address && entry->parsedType &&
            (!strcmp(entry->parsedType, "C") || !strcmp(entry->parsedType, "i"))) {
            ST(0) = &PL_sv_yes;
            XSRETURN(1);
        }
    }
    // An unknown key croaks instead of returning false.
    Perl_croak(aTHX_ "KelPerl::Config::EXISTS: n/a");
}

XS_INTERNAL(xsRefuse) {
    dXSARGS;
    PERL_UNUSED_VAR(items);
    // One body serves three methods and learns from its own glob which was called. Refusing
    // FIRSTKEY means that listing the hash with `keys` or `each` croaks.
    const char *name = GvNAME(CvGV(cv));
    if (strEQ(name, "DELETE"))
        Perl_croak(aTHX_ "KelPerl::Config::DELETE: cannot delete control variable");
    Perl_croak(aTHX_ "KelPerl::Config::%s: n/a", name);
}

XS_INTERNAL(xsTieHash) {
    dXSARGS;
    PERL_UNUSED_VAR(items);
    // The object carries no state, just a blessed 0, since FETCH and STORE use the key and ignore
    // the object.
    ST(0) = sv_2mortal(sv_bless(newRV_noinc(newSViv(0)), KelPerl_ConfigStash(aTHX)));
    XSRETURN(1);
}

} // namespace

void KelPerl_InitConfig(pTHX) {
    KelPerl_ReadOptions();
    KelPerl_NewXS(aTHX_ "KelPerl::Config::FETCH", xsFetch);
    KelPerl_NewXS(aTHX_ "KelPerl::Config::STORE", xsStore);
    KelPerl_NewXS(aTHX_ "KelPerl::Config::TIEHASH", xsTieHash);
    KelPerl_NewXS(aTHX_ "KelPerl::Config::EXISTS", xsExists);
    for (const char *name : {"DELETE", "FIRSTKEY", "NEXTKEY"}) {
        SV *full = sv_2mortal(newSVpvf("KelPerl::Config::%s", name));
        KelPerl_NewXS(aTHX_ SvPV_nolen(full), xsRefuse);
    }
    HV *config = get_hv("KelPerl::CONFIG", GV_ADD | GV_ADDMULTI);
    // Any earlier tie is removed first, so running this again replaces it.
    sv_unmagic(reinterpret_cast<SV *>(config), PERL_MAGIC_tied);
    SV *tie = sv_bless(newRV_noinc(newSViv(0)), KelPerl_ConfigStash(aTHX));
    sv_magic(reinterpret_cast<SV *>(config), tie, PERL_MAGIC_tied, nullptr, 0);
    // sv_magic took its own reference to the tie object, so the one from creating it is released
    // here.
    SvREFCNT_dec(tie);
}
