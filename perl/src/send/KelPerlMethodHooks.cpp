// The method hooks: Perl's method ops, as compiled once the bridge is
// loaded, ask the bridge first.  A method call on an object reference, or
// on a class name that names an Objective-C class and no Perl method, goes
// to the bridge's send entry; every other call runs Perl's own op.  Code
// compiled before the hooks were installed falls back to
// KelPerl::Object::AUTOLOAD.  isa, can, DOES and VERSION stay Perl's.
#include "interp/KelPerlPerl.h"
#include "objects/KelPerlRefs.h"
#include "send/KelPerlSend.h"

#include <KelCore/ZNClass.h>
#include <objc/runtime.h>

#include <cstring>
#include <initializer_list>

namespace {

struct HookedOp {
    Optype type;
    Perl_check_t next; // the checker Perl had
    Perl_ppaddr_t own; // Perl's own op function
    Perl_ppaddr_t ours;
};

OP *ppMethodNamed(pTHX);
OP *ppMethod(pTHX);
OP *ppMethodSuper(pTHX);
OP *ppMethodRedir(pTHX);

HookedOp sOps[] = {{OP_METHOD_NAMED, nullptr, nullptr, ppMethodNamed},
                   {OP_METHOD, nullptr, nullptr, ppMethod},
                   {OP_METHOD_SUPER, nullptr, nullptr, ppMethodSuper},
                   {OP_METHOD_REDIR, nullptr, nullptr, ppMethodRedir}};

HookedOp &hooked(Optype type) {
    for (HookedOp &each : sOps)
        if (each.type == type)
            return each;
    return sOps[0];
}

bool isPerlsOwn(const char *name, STRLEN length) {
    switch (length) {
    case 3: return memEQ(name, "isa", 3) || memEQ(name, "can", 3);
    case 4: return memEQ(name, "DOES", 4);
    case 6: return memEQ(name, "import", 6);
    case 7: return memEQ(name, "VERSION", 7);
    case 8: return memEQ(name, "unimport", 8);
    default: return false;
    }
}

// Whether the name is qualified (a package separator of either form).
bool isQualified(const char *name, STRLEN length) {
    return memchr(name, ':', length) || memchr(name, '\'', length);
}

CV *sendEntry(pTHX_ GV *&cache, const char *name) {
    if (!cache)
        cache = gv_fetchpv(name, GV_ADD, SVt_PVCV);
    return GvCV(cache);
}

// Classes found by name, per thread: a found class holds until a class is
// renamed or removed (a name that named none is looked up each time, as a
// class may be defined under it since).
struct NamedClass {
    const char *text; // the name value's buffer: a hint only
    STRLEN length;
    Class cls;
    unsigned long generation;
    char name[48];
};
thread_local NamedClass tNamedClasses[32];

Class classNamed(const char *text, STRLEN length) {
    uintptr_t a = reinterpret_cast<uintptr_t>(text);
    NamedClass &e = tNamedClasses[((a >> 4) ^ (a >> 9)) & 31];
    unsigned long generation = ZNClass_NameGeneration();
    if (e.cls && e.length == length && e.generation == generation && !memcmp(e.name, text, length))
        return e.cls;
    Class cls = objc_lookUpClass(text);
    if (cls && length < sizeof e.name) {
        e = {text, length, cls, generation, {}};
        memcpy(e.name, text, length);
    }
    return cls;
}

// The stash of an unqualified package name, straight from the main stash;
// any other name through Perl's look-up.
HV *stashNamed(pTHX_ SV *name, const char *text, STRLEN length) {
    char key[128];
    if (SvUTF8(name) || length + 2 > sizeof key || isQualified(text, length))
        return gv_stashsv(name, 0);
    memcpy(key, text, length);
    key[length] = key[length + 1] = ':';
    SV **gv = hv_fetch(PL_defstash, key, static_cast<I32>(length + 2), 0);
    if (!gv)
        return nullptr;
    return isGV_with_GP(*gv) ? GvHV(*gv) : gv_stashsv(name, 0);
}

void clearPending(KelPerlState *state) {
    state->pendingName = nullptr;
    state->pendingQualifier = nullptr;
}

// The bridge's entry for this call, or null for Perl's own look-up.
// `qualifier` is "SUPER", a class name given in the call, or null.
CV *chooseEntry(pTHX_ SV *invocant, SV *name, const char *qualifier) {
    KelPerlState *state = KelPerl_State(aTHX);
    if (!state || !invocant || SvGMAGICAL(invocant) || !name || SvROK(name) || SvGMAGICAL(name))
        return nullptr;
    clearPending(state);
    STRLEN length = 0;
    const char *text = SvPV_nomg_const(name, length);
    if (!length || isPerlsOwn(text, length) || isQualified(text, length))
        return nullptr;
    if (KelPerl_IsObjectRefIn(aTHX_ state, invocant)) {
        if (qualifier && strcmp(qualifier, "SUPER") != 0 && strcmp(qualifier, "EX") != 0) {
            Class cls = objc_lookUpClass(qualifier);
            if (!cls)
                return nullptr;
            qualifier = class_getName(cls);
        }
        bool lower = (text[0] >= 'a' && text[0] <= 'z') || text[0] == '_';
        CV *entry = lower ? sendEntry(aTHX_ state->fastSendGV, "KelPerl::fast_msg_send") : nullptr;
        if (!entry)
            return nullptr;
        state->pendingName = name;
        state->pendingQualifier = qualifier;
        return entry;
    }
    if (qualifier || SvROK(invocant) || !SvOK(invocant))
        return nullptr;
    STRLEN classLength = 0;
    const char *className = SvPV_nomg_const(invocant, classLength);
    if (!classLength || memchr(className, '\0', classLength))
        return nullptr;
    Class cls = classNamed(className, classLength);
    if (!cls)
        return nullptr;
    // A Perl package of that name with that method keeps it.
    if (HV *stash = stashNamed(aTHX_ invocant, className, classLength))
        if (gv_fetchmethod_sv_flags(stash, name, 0))
            return nullptr;
    CV *entry = sendEntry(aTHX_ state->classSendGV, "KelPerl::class_msg_send");
    if (!entry)
        return nullptr;
    state->pendingName = name;
    state->pendingQualifier = class_getName(cls);
    return entry;
}

SV *invocantOf(pTHX) {
    SV **first = PL_stack_base + TOPMARK + 1;
    return first <= PL_stack_sp ? *first : nullptr;
}

OP *pushEntry(pTHX_ CV *entry) {
    dSP;
    XPUSHs(reinterpret_cast<SV *>(entry));
    PUTBACK;
    return NORMAL;
}

OP *ppMethodNamed(pTHX) {
    if (CV *entry = chooseEntry(aTHX_ invocantOf(aTHX), cMETHOPx_meth(PL_op), nullptr))
        return pushEntry(aTHX_ entry);
    return hooked(OP_METHOD_NAMED).own(aTHX);
}

OP *ppMethodSuper(pTHX) {
    if (CV *entry = chooseEntry(aTHX_ invocantOf(aTHX), cMETHOPx_meth(PL_op), "SUPER"))
        return pushEntry(aTHX_ entry);
    return hooked(OP_METHOD_SUPER).own(aTHX);
}

OP *ppMethodRedir(pTHX) {
    SV *rclass = cMETHOPx_rclass(PL_op);
    if (rclass && SvPOK(rclass))
        if (CV *entry =
                chooseEntry(aTHX_ invocantOf(aTHX), cMETHOPx_meth(PL_op), SvPV_nolen_const(rclass)))
            return pushEntry(aTHX_ entry);
    return hooked(OP_METHOD_REDIR).own(aTHX);
}

// The name is on top of the stack: a code reference or a qualified name stays Perl's.
OP *ppMethod(pTHX) {
    SV *name = *PL_stack_sp;
    if (PL_stack_sp > PL_stack_base + TOPMARK + 1)
        if (CV *entry = chooseEntry(aTHX_ invocantOf(aTHX), name, nullptr)) {
            *PL_stack_sp = reinterpret_cast<SV *>(entry);
            return NORMAL;
        }
    return hooked(OP_METHOD).own(aTHX);
}

OP *check(pTHX_ OP *op) {
    op = hooked(op->op_type).next(aTHX_ op);
    // Perl's checker may give back another method op (a constant name).
    for (HookedOp &each : sOps)
        if (op && op->op_type == each.type && op->op_ppaddr == each.own)
            op->op_ppaddr = each.ours;
    return op;
}

} // namespace

void KelPerl_InstallMethodHooks(pTHX) {
    for (HookedOp &each : sOps) {
        each.own = PL_ppaddr[each.type];
        wrap_op_checker(each.type, check, &each.next);
    }
}
