// Type values ("KelTclType"): a word's meaning as a C type is cached so
// that repeated conversions do not parse the text again.
//
// Internal representation: otherValuePtr is a C-heap copy of the encoding.
#include <KelTcl/KelTclTypes.h>
#include <KelTcl/KelTclValues.h>

#include <KelCore/ZNDStr.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNType.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static char *encodingOf(Tcl_Obj *value) { return (char *)value->internalRep.otherValuePtr; }

static void setEncoding(Tcl_Obj *value, char *encoding) {
    value->internalRep.otherValuePtr = encoding;
    value->typePtr = &KelTclTypeType;
}

static void freeType(Tcl_Obj *value) {
    free(encodingOf(value));
    value->internalRep.otherValuePtr = nullptr;
    value->typePtr = nullptr;
}

static void dupType(Tcl_Obj *source, Tcl_Obj *copy) {
    setEncoding(copy, strdup(encodingOf(source)));
}

static void setBytes(Tcl_Obj *value, const char *text, size_t n) {
    value->bytes = (char *)ckalloc((unsigned)n + 1);
    memcpy(value->bytes, text, n);
    value->bytes[n] = 0;
    value->length = (int)n;
}

// The C text; an encoding the writer cannot express stays as it is.
static void updateType(Tcl_Obj *value) {
    const char *encoding = encodingOf(value);
    ZNDStrHolder text;
    if (ZNType_ToCText(KelTcl_Lang, encoding, &text))
        setBytes(value, encoding, strlen(encoding));
    else
        setBytes(value, text.c_str(), (size_t)text.length());
}

// The core writes and checks encodings to this depth.
constexpr int kMaxNesting = ZNTYPE_MAX_DEPTH;

// How deeply the types of an encoding nest: each compound and each pointer
// whose pointed-to type has not ended yet counts one level.
static int nestingDepth(const char *p, const char *end) {
    std::vector<int> pointers(1, 0); // pending pointers per open compound
    int depth = 0, deepest = 0;
    for (; p < end; p++) {
        char c = *p;
        if (c == '"' || c == '\'') {
            p = ZNType_SkipName(p) - 1;
        } else if (c == '^') {
            pointers.back()++;
            deepest = std::max(deepest, ++depth);
        } else if (c == '{' || c == '(' || c == '[' || c == '<') {
            pointers.push_back(0);
            deepest = std::max(deepest, ++depth);
        } else if ((c == '}' || c == ')' || c == ']' || c == '>') && pointers.size() > 1) {
            depth -= 1 + pointers.back();
            pointers.pop_back();
            depth -= pointers.back(); // the compound ends the pointers before it
            pointers.back() = 0;
        } else if (isalpha((unsigned char)c) && !strchr("rnNoORV", c)) {
            depth -= pointers.back();
            pointers.back() = 0;
        }
    }
    return deepest;
}

// Null for "?" or one whole well-formed type with nothing after it, else why not.
static const char *typeProblem(const char *encoding, size_t length) {
    if (length == 1 && encoding[0] == '?')
        return nullptr;
    if (nestingDepth(encoding, encoding + length) > kMaxNesting)
        return "nested too deeply";
    if (length == 0 || !ZNType_IsValid(encoding) || ZNType_Skip(encoding) != encoding + length)
        return "not one type";
    return nullptr;
}

static int setTypeFromAny(Tcl_Interp *interp, Tcl_Obj *value) {
    if (value->typePtr == &KelTclTypeType)
        return TCL_OK;
    const char *text = Tcl_GetString(value);
    ZNDStrHolder parsed;
    const char *problem = nullptr;
    if (ZNCDecl_ParseParams(KelTcl_Lang, text, &parsed))
        problem = parsed.c_str();
    else
        problem = typeProblem(parsed.c_str(), (size_t)parsed.length());
    if (problem) {
        if (interp) {
            std::string message = std::string("illegal type \"") + text + "\": " + problem;
            Tcl_SetObjResult(interp, Tcl_NewStringObj(message.c_str(), -1));
        }
        return TCL_ERROR;
    }
    if (value->typePtr && value->typePtr->freeIntRepProc)
        value->typePtr->freeIntRepProc(value);
    setEncoding(value, strdup(parsed.c_str()));
    return TCL_OK;
}

extern "C" const Tcl_ObjType KelTclTypeType = {"KelTclType", freeType, dupType, updateType,
                                               setTypeFromAny};

extern "C" int KelTcl_GetTypeFromObj(Tcl_Interp *interp, Tcl_Obj *value, const char **outEncoding) {
    if (!value || setTypeFromAny(interp, value) != TCL_OK)
        return TCL_ERROR;
    if (outEncoding)
        *outEncoding = encodingOf(value);
    return TCL_OK;
}

static Tcl_Obj *newTypeObj(const char *encoding, size_t length, const char *text) {
    if (!encoding || typeProblem(encoding, length))
        return nullptr;
    char *copy = (char *)malloc(length + 1);
    memcpy(copy, encoding, length);
    copy[length] = 0;
    Tcl_Obj *value = Tcl_NewObj();
    Tcl_InvalidateStringRep(value);
    setEncoding(value, copy);
    if (text)
        setBytes(value, text, strlen(text));
    return value;
}

extern "C" Tcl_Obj *KelTcl_NewTypeObj(const char *encoding, const char *text) {
    return encoding ? newTypeObj(encoding, strlen(encoding), text) : nullptr;
}

extern "C" Tcl_Obj *KelTcl_NewTypeObjFirst(const char *encodings, const char *text) {
    if (!encodings || !*encodings)
        return nullptr;
    if (encodings[0] != '?' && !ZNType_IsValid(encodings))
        return nullptr;
    const char *end = encodings[0] == '?' ? encodings + 1 : ZNType_Skip(encodings);
    return newTypeObj(encodings, (size_t)(end - encodings), text);
}
