// Operators on object references: string, number and truth value, identity
// and equality, increment and decrement, bound to Perl's overloading by
// the module file.
#include "interp/KelPerlObjC.h"
#include "objects/KelPerlOperatorsObjC.h"
#include "interp/KelPerlOptions.h"
#include "interp/KelPerlPerl.h"
#include "objects/KelPerlRefs.h"

#include <objc/runtime.h>
#include <strings.h>

#include <cstring>

namespace {

// Turns object references into plain Perl values and compares them. The unary entry points pass
// through idOperator into formOf, which unwraps the reference and builds a new value; the binary
// ones pass through comparison into same or equal, which unwrap both operands with operandObject
// and go back to formOf when an operand has to act as a number or string.
// KelPerlOpt_PerlifyFoundation decides whether Foundation strings and numbers yield their contents
// or are treated like other objects.
enum Op { String = 0, Number = 1, Boolean = 2, Incr = 3, Decr = 4 };

// Tests only the blessing, so a reference whose object has been deallocated still passes;
// unwrapping is what detects that.
bool isObjectRef(pTHX_ SV *value) { return SvROK(value) && KelPerl_IsObjectRef(aTHX_ value); }

// A Foundation number as one Perl number, by its objCType.
SV *numberOf(pTHX_ id number) {
    long long i = 0;
    unsigned long long u = 0;
    double d = 0;
    // Unsigned values keep their own case because a large one would turn negative as an IV:
    // 18446744073709551615 would read as -1.
    switch (KelPerlObjC_NumberKind(number, &i, &u, &d)) {
    case 'd': return newSVnv(d);
    case 'u': return newSVuv(static_cast<UV>(u));
    default: return newSViv(static_cast<IV>(i));
    }
}

SV *stringOf(pTHX_ id string) {
    size_t length = 0;
    const char *text = KelPerlObjC_UTF8(string, &length);
    // The explicit length keeps embedded NUL bytes, and a null text gives an empty string.
    SV *value = newSVpvn(text ? text : "", text ? length : 0);
    // Without the flag Perl would count bytes, so "é" would have length 2.
    SvUTF8_on(value);
    return value;
}

bool truthOf(id object) {
    if (!KelPerlOpt_PerlifyFoundation)
        return true;
    switch (KelPerlObjC_Kind(object)) {
    case KelPerlKind_String: {
        size_t length = 0;
        const char *text = KelPerlObjC_UTF8(object, &length);
        // strcasecmp returns 0 on a match, so "", "NO", "False" and "0" are false, while "0.0" and
        // "00" are true.
        return text && length && strcasecmp(text, "no") && strcasecmp(text, "false") &&
               strcmp(text, "0");
    }
    case KelPerlKind_Number: {
        long long i = 0;
        unsigned long long u = 0;
        double d = 0;
        switch (KelPerlObjC_NumberKind(object, &i, &u, &d)) {
        case 'd': return d != 0;
        case 'u': return u != 0;
        default: return i != 0;
        }
    }
    default: return true;
    }
}

// The string, numeric, truth, increment or decrement form of an object
// reference (a new value); anything else comes back as it is.
SV *formOf(pTHX_ SV *value, int op, const char *name) {
    // Get magic runs here because KelPerl_UnwrapIdRaw leaves it to its caller.
    SvGETMAGIC(value);
    if (!isObjectRef(aTHX_ value)) {
        Perl_ck_warner(aTHX_ packWARN(WARN_MISC), "%s: not an object", name);
        return newSVsv(value);
    }
    ZNDStrHolder err;
    int failed = 0;
    id object = KelPerl_UnwrapIdRaw(value, err.get(), &failed);
    // A reference to a deallocated object gives "<BAD OBJECT: Dealloc'ed object>" instead of
    // croaking, so it can still be printed; as a truth value it is false.
    if (failed)
        return op == Boolean ? newSVsv(&PL_sv_no)
                             : newSVpvf("<BAD OBJECT: %s>", err.c_str() ? err.c_str() : "");
    if (!object) {
        if (op == String)
            return newSVpvs("nil");
        // The truth and numeric forms of nil are undef, while increment and decrement start from a
        // defined 0.
        return op == Boolean || op == Number ? newSV(0) : newSViv(0);
    }
    if (op == Boolean)
        return newSVsv(truthOf(object) ? &PL_sv_yes : &PL_sv_no);
    // From here on op no longer matters: the remaining four operators share one result. A class
    // gives its bare name, and its metaclass the same name after "#", as in "#NSObject".
    if (!KelPerlObjC_IsInstance(object)) {
        const char *className = class_getName(reinterpret_cast<Class>(object));
        return KelPerlObjC_IsMetaClass(object) ? newSVpvf("#%s", className) : newSVpv(className, 0);
    }
    if (KelPerlOpt_PerlifyFoundation) {
        KelPerlKind kind = KelPerlObjC_Kind(object);
        if (kind == KelPerlKind_String)
            return stringOf(aTHX_ object);
        if (kind == KelPerlKind_Number)
            return numberOf(aTHX_ object);
    }
    Class cls = object_getClass(object);
    return newSVpvf("<%s:0x%lx>", cls ? class_getName(cls) : "Nil",
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)));
}

void idOperator(pTHX_ CV *cv, int op) {
    dXSARGS;
    const char *name = GvNAME(CvGV(cv));
    if (items < 1)
        Perl_croak(aTHX_ "KelPerl::Object::%s: no object", name);
    SV *full = sv_2mortal(newSVpvf("KelPerl::Object::%s", name));
    // formOf returns a value the caller owns, so it is made mortal; replacing the stack slot
    // leaves the operand itself unchanged.
    ST(0) = sv_2mortal(formOf(aTHX_ ST(0), op, SvPVX(full)));
    XSRETURN(1);
}

XS_INTERNAL(xsToString) { idOperator(aTHX_ cv, String); }
XS_INTERNAL(xsToNumber) { idOperator(aTHX_ cv, Number); }
XS_INTERNAL(xsToBoolean) { idOperator(aTHX_ cv, Boolean); }
XS_INTERNAL(xsIncr) { idOperator(aTHX_ cv, Incr); }
XS_INTERNAL(xsDecr) { idOperator(aTHX_ cv, Decr); }

// The object of an operand, or failed.
id operandObject(pTHX_ SV *value, bool *isObject) {
    SvGETMAGIC(value);
    *isObject = false;
    if (!isObjectRef(aTHX_ value))
        return nil;
    int failed = 0;
    // A nil result is ambiguous by itself: *isObject is true for a wrapped nil, but false for a
    // plain Perl value or a deallocated object.
    id object = KelPerl_UnwrapIdRaw(value, nullptr, &failed);
    *isObject = !failed;
    return object;
}

bool isFoundationValue(id object) {
    KelPerlKind kind = KelPerlObjC_Kind(object);
    return kind == KelPerlKind_String || kind == KelPerlKind_Number;
}

// The numeric value of an operand: a Foundation value's numeric form, any
// other object's address (nil and a freed object 0), else Perl's.
NV numericValue(pTHX_ SV *value, bool isObject, id object) {
    if (!isObject)
        return isObjectRef(aTHX_ value) ? 0 : SvNV(value);
    if (KelPerlOpt_PerlifyFoundation && isFoundationValue(object)) {
        // The form may be a string, which SvNV then parses by Perl's rules, so a Foundation string
        // "10" equals a Foundation number 10.
        SV *form = sv_2mortal(formOf(aTHX_ value, Number, "KelPerl::Object::Id_2_Number"));
        return SvNV(form);
    }
    return static_cast<NV>(reinterpret_cast<uintptr_t>(object));
}

bool same(pTHX_ SV *a, SV *b) {
    bool objectA = false, objectB = false;
    id first = operandObject(aTHX_ a, &objectA);
    id second = operandObject(aTHX_ b, &objectB);
    if (!objectA || !objectB ||
        (KelPerlOpt_PerlifyFoundation && isFoundationValue(first) && isFoundationValue(second)))
        return numericValue(aTHX_ a, objectA, first) == numericValue(aTHX_ b, objectB, second);
    // Compared as pointers, which avoids rounding large addresses to an NV.
    return first == second;
}

// The string an operand compares as: an object's string form, else Perl's.
SV *stringValue(pTHX_ SV *value, bool isObject) {
    if (isObject)
        return sv_2mortal(formOf(aTHX_ value, String, "KelPerl::Object::Id_2_String"));
    return value;
}

bool equal(pTHX_ SV *a, SV *b, const char *name) {
    bool objectA = false, objectB = false;
    id first = operandObject(aTHX_ a, &objectA);
    id second = operandObject(aTHX_ b, &objectB);
    // With only one live object the test is textual: a wrapped nil equals the Perl string "nil".
    if (!objectA || !objectB)
        return sv_eq(stringValue(aTHX_ a, objectA), stringValue(aTHX_ b, objectB));
    // A message to nil answers 0, which would make nil unequal to nil, so nil is settled by
    // pointer.
    if (!first || !second)
        return first == second;
    id raised = nil;
    int answer = KelPerlObjC_IsEqual(first, second, &raised);
    if (answer < 0)
        KelPerl_CroakException(aTHX_ name, raised, nullptr);
    return answer == 1;
}

void comparison(pTHX_ CV *cv, bool identity, bool negated) {
    dXSARGS;
    SV *name = sv_2mortal(newSVpvf("KelPerl::Object::%s", GvNAME(CvGV(cv))));
    if (items < 2)
        Perl_croak(aTHX_ "%s: needs two args", SvPVX(name));
    bool answer = identity ? same(aTHX_ ST(0), ST(1)) : equal(aTHX_ ST(0), ST(1), SvPVX(name));
    // The inequality works as an exclusive or: equal operands under a negated operator give true
    // != true, hence no. A third argument, Perl's swap flag, is not read, so the first operand
    // receives isEqual: even when swapped.
    ST(0) = answer != negated ? &PL_sv_yes : &PL_sv_no;
    XSRETURN(1);
}

XS_INTERNAL(xsIsSame) { comparison(aTHX_ cv, true, false); }
XS_INTERNAL(xsIsNotSame) { comparison(aTHX_ cv, true, true); }
XS_INTERNAL(xsIsEqual) { comparison(aTHX_ cv, false, false); }
XS_INTERNAL(xsIsNotEqual) { comparison(aTHX_ cv, false, true); }

} // namespace

// The names registered here are also what GvNAME returns for the messages above.
void KelPerl_InitIdOperators(pTHX) {
    KelPerl_NewXS(aTHX_ "KelPerl::Object::Id_2_String", xsToString);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::Id_2_Number", xsToNumber);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::Id_2_Boolean", xsToBoolean);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::Id_Incr", xsIncr);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::Id_Decr", xsDecr);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::Id_Is_Same", xsIsSame);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::Id_Is_Not_Same", xsIsNotSame);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::Id_Is_Equal", xsIsEqual);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::Id_Is_Not_Equal", xsIsNotEqual);
}
