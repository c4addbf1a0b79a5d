// The libffi layer of the send engine and of script-method closures: type
// encodings as ffi types, and call interfaces cached per signature text.
// Everything returned here lives until the process ends.
#pragma once

#include <KelCore/ZNDStr.h>

#include "convert/ZNCValuePrivate.h"

#include <ffi.h>

#include <string>
#include <vector>

// How a value of a return type travels through ffi's return slot.
enum class ZNFfiReturn : char {
    Void,     // nothing
    Signed,   // integer letter read at its width and sign-extended
    Unsigned, // integer or pointer letter, zero-extended
    Float,    // 'f'
    Double,   // 'd'
    Memory,   // everything else: `returnSize` bytes as they are
};

// One register word of a direct call: which argument it comes from, the
// offset of its bytes in that argument, and its code: the size in bytes of
// an integer argument, negated when it is signed, or, for a word of a
// structure, the number of the structure's bytes it carries plus 16.
struct ZNFfiDirectWord {
    unsigned char arg;
    unsigned char offset;
    signed char code;
};

// An argument through which a call may hand objects back: a pointer (not
// const, not only in) to an object, or to a structure or array holding
// objects.  `offsets` are those objects' places in what it points to,
// `extent` the bytes up to the end of the last.
struct ZNFfiOutObjects {
    int arg;
    long extent;
    std::vector<long> offsets;
};

// One call interface for a signature.  `layout` is the signature with the
// frame offsets the engine lays arguments out by (register-sized slots),
// which need not be the offsets of the text the entry was asked for.
struct ZNFfiSig {
    std::string text;       // the signature it was asked for (the key)
    const char *layout;     // same types, our offsets; lives for the process
    int argCount;           // declared arguments, a trailing "." not counted
    int fixedCount;         // -1, or the fixed arguments of a variadic call
    bool variadic;          // the signature ends with "."
    long frameSize;         // the total written after the return type of `layout`
    const char *returnType; // in `layout`, after element name and qualifiers
    long returnSize;        // 0 for void
    ZNFfiReturn returnKind;
    std::vector<ffi_type *> argTypes;
    std::vector<const char *> argEncodings; // in `layout`, each with its offset after it
    std::vector<long> argOffsets;           // from the start of the argument area
    std::vector<long> argSizes;
    // Each argument's and the result's type with aliases resolved, as the
    // converters are given it: a send chooses their converters from these.
    std::vector<const char *> argCanonical;
    const char *returnCanonical;
    ffi_cif cif;
    // Whether ZNFfi_CallDirect can make the call: set for signatures whose
    // arguments and result all travel in general registers (and the result
    // possibly in the first vector register).  `directArgs` has one entry
    // per register word, in order.
    bool direct = false;
    std::vector<ZNFfiDirectWord> directArgs;
    // For each argument that is a structure of numbers only (no bit fields,
    // nested compounds, pointers or long doubles), its members; empty for
    // every other argument.  A send stores such a structure from these
    // without walking its type again.
    std::vector<std::vector<ZNCValueFlatMember>> argFlatMembers;
    // The arguments through which the call may hand objects back, in order;
    // empty for most signatures.
    std::vector<ZNFfiOutObjects> outObjects;
};

// The ffi type of the first type of `encoding` (element name and
// qualifiers skipped), or null with a message appended to `err`.
// Structures are described member by member (arrays inside them as
// repeated elements); unions, and compounds holding unions or bit fields,
// by the x86-64 classes of their eightbytes.
ffi_type *ZNFfi_Type(const char *encoding, ZNDStr *err);

// ZNFfi_Type for a return type: a compound that gcc returns in the x87
// register (a structure or union holding only a long double) is described
// as a scalar long double, which has the same bytes; a compound of at most
// 16 bytes that mixes a long double with other members is refused (gcc
// returns it in memory, libffi would read it from registers).
ffi_type *ZNFfi_ReturnType(const char *encoding, ZNDStr *err);

// The call interface of a method or function signature, cached per text;
// null with a message appended to `err`.  Compiled methods' packed offsets
// are replaced by the engine's own layout.  Each thread keeps a small cache
// keyed by the text's address in front of the shared table.
const ZNFfiSig *ZNFfi_Signature(const char *types, ZNDStr *err);

// The signature `sig` with `extra` further arguments, each of the type of
// its last declared argument as a variadic C call promotes it (float to
// double, types narrower than int to int); called as variadic with the
// declared arguments fixed.  Null with a message when `sig` declares no
// argument or the rebuilt signature cannot be had.
const ZNFfiSig *ZNFfi_Extended(const ZNFfiSig *sig, int extra, ZNDStr *err);

// The signature `sig` with further arguments of the types listed in
// `types` (encodings as a variadic call passes them), called as variadic
// with the declared arguments fixed.  Null with a message when the rebuilt
// signature cannot be had.
const ZNFfiSig *ZNFfi_ExtendedWith(const ZNFfiSig *sig, const char *types, ZNDStr *err);
