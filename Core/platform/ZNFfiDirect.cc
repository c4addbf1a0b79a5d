// Calls whose arguments all travel in general registers, made without
// libffi: ffi_call classifies every argument again on each call, which
// costs more than the rest of a short send.  Only the x86-64 System V
// convention is known here; elsewhere every call goes through libffi.
//
// A structure of at most 16 bytes whose members are all integers or
// pointers travels in one or two general registers, its bytes as they lie
// in memory, as long as registers remain for all of it; the calls made here
// use at most six registers in all, so every word of such a structure has
// one.

#include "ZNFfiDirect.h"

#include <stdint.h>
#include <string.h>

namespace {

// At most this many register words, all in rdi, rsi, rdx, rcx, r8 and r9.
constexpr size_t kRegisterArgs = 6;

// A word's code above this is the number of a structure's bytes it carries
// (plus this), copied as they lie and zero above them.
constexpr signed char kRawBytes = 16;

// The argument code of an ffi type: its size, negated when signed; 0 when
// the value does not travel in one general register.
signed char argCode(const ffi_type *type) {
    switch (type->type) {
    case FFI_TYPE_UINT8: return 1;
    case FFI_TYPE_SINT8: return -1;
    case FFI_TYPE_UINT16: return 2;
    case FFI_TYPE_SINT16: return -2;
    case FFI_TYPE_UINT32: return 4;
    case FFI_TYPE_SINT32: return -4;
    case FFI_TYPE_UINT64:
    case FFI_TYPE_POINTER: return 8;
    case FFI_TYPE_SINT64: return -8;
    default: return 0;
    }
}

// Whether every member of structure `type`, nested ones too, is an integer
// or a pointer: each eightbyte of such a structure is of the integer class.
bool onlyIntegers(const ffi_type *type) {
    if (type->type != FFI_TYPE_STRUCT || !type->elements || !type->elements[0])
        return false;
    for (ffi_type **member = type->elements; *member; member++)
        if (!argCode(*member) && !onlyIntegers(*member))
            return false;
    return true;
}

// A register word from the value at `p`, sign- or zero-extended.
uint64_t load(const void *p, signed char code) {
    switch (code) {
    case 1: return *static_cast<const uint8_t *>(p);
    case -1: return (uint64_t)(int64_t) * static_cast<const int8_t *>(p);
    case 2: return *static_cast<const uint16_t *>(p);
    case -2: return (uint64_t)(int64_t) * static_cast<const int16_t *>(p);
    case 4: return *static_cast<const uint32_t *>(p);
    case -4: return (uint64_t)(int64_t) * static_cast<const int32_t *>(p);
    default: {
        uint64_t word;
        memcpy(&word, p, sizeof word);
        return word;
    }
    }
}

template <typename R> R call(void (*fn)(void), const uint64_t *a, size_t n) {
    typedef uint64_t W;
    switch (n) {
    case 0: return reinterpret_cast<R (*)()>(fn)();
    case 1: return reinterpret_cast<R (*)(W)>(fn)(a[0]);
    case 2: return reinterpret_cast<R (*)(W, W)>(fn)(a[0], a[1]);
    case 3: return reinterpret_cast<R (*)(W, W, W)>(fn)(a[0], a[1], a[2]);
    case 4: return reinterpret_cast<R (*)(W, W, W, W)>(fn)(a[0], a[1], a[2], a[3]);
    case 5: return reinterpret_cast<R (*)(W, W, W, W, W)>(fn)(a[0], a[1], a[2], a[3], a[4]);
    default:
        return reinterpret_cast<R (*)(W, W, W, W, W, W)>(fn)(a[0], a[1], a[2], a[3], a[4], a[5]);
    }
}

} // namespace

void ZNFfi_PrepareDirect(ZNFfiSig *sig) {
    sig->direct = false;
    sig->directArgs.clear();
#if defined(__x86_64__) && !defined(_WIN64)
    if (sig->variadic || sig->argTypes.size() > kRegisterArgs)
        return;
    switch (sig->cif.rtype->type) {
    case FFI_TYPE_VOID:
    case FFI_TYPE_FLOAT:
    case FFI_TYPE_DOUBLE: break;
    default:
        if (!argCode(sig->cif.rtype))
            return;
    }
    std::vector<ZNFfiDirectWord> words;
    for (size_t i = 0; i < sig->argTypes.size(); i++) {
        const ffi_type *type = sig->argTypes[i];
        if (signed char code = argCode(type)) {
            words.push_back({(unsigned char)i, 0, code});
        } else if (type->size > 0 && type->size <= 16 && onlyIntegers(type)) {
            for (size_t offset = 0; offset < type->size; offset += 8) {
                size_t bytes = type->size - offset < 8 ? type->size - offset : 8;
                words.push_back(
                    {(unsigned char)i, (unsigned char)offset, (signed char)(kRawBytes + bytes)});
            }
        } else {
            return;
        }
        if (words.size() > kRegisterArgs)
            return;
    }
    sig->directArgs = std::move(words);
    sig->direct = true;
#endif
}

void ZNFfi_CallDirect(const ZNFfiSig *sig, void (*fn)(void), void *result, void **args) {
    uint64_t words[kRegisterArgs] = {};
    size_t n = sig->directArgs.size();
    for (size_t i = 0; i < n; i++) {
        const ZNFfiDirectWord &w = sig->directArgs[i];
        const char *place = static_cast<const char *>(args[w.arg]) + w.offset;
        if (w.code > kRawBytes)
            memcpy(&words[i], place, (size_t)(w.code - kRawBytes));
        else
            words[i] = load(place, w.code);
    }
    const ffi_type *rtype = sig->cif.rtype;
    switch (rtype->type) {
    case FFI_TYPE_VOID: call<void>(fn, words, n); return;
    case FFI_TYPE_FLOAT: {
        float f = call<float>(fn, words, n);
        memcpy(result, &f, sizeof f);
        return;
    }
    case FFI_TYPE_DOUBLE: {
        double d = call<double>(fn, words, n);
        memcpy(result, &d, sizeof d);
        return;
    }
    default: {
        // As ffi_call: a result narrower than a register is widened to one.
        uint64_t word = call<uint64_t>(fn, words, n);
        signed char code = argCode(rtype);
        uint64_t widened = load(&word, code);
        memcpy(result, &widened, sizeof widened);
        return;
    }
    }
}
