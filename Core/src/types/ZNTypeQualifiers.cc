// Type qualifiers: flags, their canonical order, and argument directions.

#include <KelCore/ZNType.h>
#include <KelCore/ZNLog.h>

#include "types/ZNTypeInternal.h"

#include <string.h>

using namespace zntype;

namespace {

// Reads, writes and tidies the run of qualifier letters in front of a type. ZNType_QualifierFlags
// turns the run into a flag mask, ZNType_AppendQualifiers writes a mask as letters, and
// ZNType_NormalizeQualifiers and ZNType_ArgDirection combine the mask with the type letter after
// the run. The run is expected right at the pointer, so a leading member name has to be skipped
// first, as ZNType_ArgDirection does.
bool isPointer(char c) { return c == '^' || c == '|'; }

} // namespace

extern "C" int ZNType_QualifierFlags(const char *p) {
    int flags = 0;
    if (!p)
        return 0;
    // Repeated letters merge into one flag, and the NUL has no flag, so the loop stops at the end
    // of the text.
    for (int f; (f = qualifierFlag(p)) != 0; p++)
        flags |= f;
    return flags;
}

extern "C" void ZNType_AppendQualifiers(ZNDStr *ds, int flags) {
    if (!ds)
        return;
    char text[8];
    int n = 0;
    // Oneway is written alone and suppresses the others. Without it at most four letters are
    // stored, so text cannot fill up.
    if (flags & ZNTYPE_ONEWAY) {
        text[n++] = 'V';
    } else {
        if (flags & ZNTYPE_BYCOPY)
            text[n++] = 'O';
        if (flags & ZNTYPE_BYREF)
            text[n++] = 'R';
        if (flags & ZNTYPE_CONST)
            text[n++] = 'r';
        // The full mask is tested before its parts, so in and out given separately come out as the
        // single letter N.
        if ((flags & ZNTYPE_INOUT) == ZNTYPE_INOUT)
            text[n++] = 'N';
        else if (flags & ZNTYPE_IN)
            text[n++] = 'n';
        else if (flags & ZNTYPE_OUT)
            text[n++] = 'o';
    }
    if (n)
        ZNDStr_Append(ds, text, n);
}

// Rewrites the run in place, right-aligned against the type, and returns its new start, which may
// lie after p. For "onOr@" just "O" survives, so the result points at "O@" inside the same buffer
// and the first three letters are left behind.
extern "C" char *ZNType_NormalizeQualifiers(char *p) {
    if (!p)
        return p;
    char *type = const_cast<char *>(ZNType_SkipQualifiers(p));
    int flags = ZNType_QualifierFlags(p);
    char t = *type;
    char run[4];
    int n = 0;
    if ((flags & ZNTYPE_ONEWAY) && t == 'v') {
        run[n++] = 'V';
    } else if (t != 'v') {
        // Const and the in/out letters are kept only in front of pointers and '*'; before other
        // types they are dropped.
        if (isPointer(t) || t == '*') {
            if (flags & ZNTYPE_CONST)
                run[n++] = 'r';
            if ((flags & ZNTYPE_INOUT) == ZNTYPE_INOUT)
                run[n++] = 'N';
            else if (flags & ZNTYPE_IN)
                run[n++] = 'n';
            else if (flags & ZNTYPE_OUT)
                run[n++] = 'o';
        }
        if ((flags & (ZNTYPE_BYCOPY | ZNTYPE_BYREF)) &&
            (t == '@' || isPointer(t) || *ZNType_Skip(type) != '@'))
            run[n++] = flags & ZNTYPE_BYCOPY ? 'O' : 'R';
    }
    // The canonical run is never longer than the run it replaces.
    char *start = type - n;
    memcpy(start, run, (size_t)n);
    return start;
}

extern "C" int ZNType_ArgDirection(const char *p) {
    if (!p)
        return 0;
    const char *t = typeStart(p);
    int flags = ZNType_QualifierFlags(ZNType_SkipName(p));
    if (*t == 'v' || (flags & ZNTYPE_ONEWAY))
        return 0;
    int kept = flags & (ZNTYPE_CONST | ZNTYPE_BYCOPY | ZNTYPE_BYREF);
    if ((flags & ZNTYPE_CONST) && (flags & ZNTYPE_OUT)) {
        ZNWarning("\"const out\" type");
        return kept | ZNTYPE_IN;
    }
    // '*' does not count as a pointer here, so "r*" gives const and in, while "o^i" gives out.
    if (!isPointer(*t))
        return kept | ZNTYPE_IN;
    int direction = flags & ZNTYPE_INOUT;
    if (direction == 0)
        direction = ZNTYPE_INOUT; // an unqualified pointer is in and out
    return kept | direction;
}
