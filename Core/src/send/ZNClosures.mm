// Per-method libffi closures: each script method's implementation lays the
// incoming call out as an argument frame, finds the defining class and
// calls its language's trampoline entry, then returns the value the
// dispatch left in the return buffer.

#include "send/ZNClosures.h"
#include "send/ZNFfi.h"
#include "send/ZNFrame.h"
#include "send/ZNSendPrivate.h"

#include <KelCore/Bridge/ZNDispatch.h>

#include <KelCore/ZNLog.h>

#include <objc/runtime.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace {

struct Closure {
    ffi_closure *closure;
    IMP code;
    ZNLang *lang;
    int depth;
    std::atomic<ZNMethodRecord *> record; // null once the record is freed
    const ZNFfiSig *sig;
    ZNTrampolineFunc entry;
};

// The closure the thread entered last: its dispatch asks about it at once,
// and closures are never freed, so the answer needs no lock.
thread_local const Closure *enteredClosure;

using Key = std::tuple<ZNMethodRecord *, const char *, ZNLang *, int>;

struct Registry {
    std::mutex lock;
    std::map<Key, Closure *> byRecord;
    std::unordered_map<IMP, Closure *> byCode;
};

Registry &closureRegistry() {
    static Registry *r = new Registry;
    return *r;
}

// The ancestor of the receiver's class at `depth` superclass links below
// the root; the class itself when its chain is shorter.
Class definingClass(id receiver, int depth) {
    Class cls = object_getClass(receiver);
    int d = 0;
    for (Class c = cls ? class_getSuperclass(cls) : Nil; c; c = class_getSuperclass(c))
        d++;
    for (int up = d - depth; up > 0 && cls; up--)
        cls = class_getSuperclass(cls);
    return cls;
}

bool isCompoundLetter(char letter) { return letter == '{' || letter == '(' || letter == '['; }

// Copies the result out of the return buffer into libffi's return slot,
// which takes integers widened to a register.
void deliver(const ZNFfiSig *sig, void *ret, const void *buffer) {
    if (sig->returnKind == ZNFfiReturn::Void)
        return;
    if (!buffer) {
        memset(ret, 0, sig->returnSize > 8 ? (size_t)sig->returnSize : 8);
        return;
    }
    const unsigned char *b = static_cast<const unsigned char *>(buffer);
    switch (sig->returnKind) {
    case ZNFfiReturn::Signed: {
        int64_t v;
        switch (sig->returnSize) {
        case 1: v = *(const int8_t *)b; break;
        case 2: v = *(const int16_t *)b; break;
        case 4: v = *(const int32_t *)b; break;
        default: v = *(const int64_t *)b;
        }
        *(ffi_sarg *)ret = v;
        return;
    }
    case ZNFfiReturn::Unsigned: {
        uint64_t v;
        switch (sig->returnSize) {
        case 1: v = *(const uint8_t *)b; break;
        case 2: v = *(const uint16_t *)b; break;
        case 4: v = *(const uint32_t *)b; break;
        default: v = *(const uint64_t *)b;
        }
        *(ffi_arg *)ret = v;
        return;
    }
    case ZNFfiReturn::Float: *(float *)ret = *(const float *)b; return;
    case ZNFfiReturn::Double: *(double *)ret = *(const double *)b; return;
    default: {
        const void *value =
            isCompoundLetter(*sig->returnType) && sig->returnSize > 8 ? *(void *const *)b : buffer;
        memcpy(ret, value, (size_t)sig->returnSize);
    }
    }
}

void incoming(ffi_cif *, void *ret, void **args, void *data) {
    const Closure *c = static_cast<const Closure *>(data);
    const ZNFfiSig *sig = c->sig;
    ZNFrame frame((size_t)sig->frameSize + 16, 0);
    char *area = frame.area();
    for (int i = 0; i < sig->argCount; i++) {
        // Most arguments are a word: copied inline.
        if (sig->argSizes[i] == 8)
            memcpy(area + sig->argOffsets[i], args[i], 8);
        else
            memcpy(area + sig->argOffsets[i], args[i], (size_t)sig->argSizes[i]);
    }
    id receiver = *static_cast<id *>(args[0]);
    SEL selector = *static_cast<SEL *>(args[1]);
    Class cls = definingClass(receiver, c->depth);
    // A language on the core's dispatch is called at once, with the
    // closure itself: neither asks the thread which closure it entered.
    void *buffer;
    if (c->lang->dispatch) {
        buffer = ZNMethod_DispatchEntered(c->lang, receiver, cls, selector, frame.frame(), c);
    } else {
        enteredClosure = c;
        buffer = c->entry(receiver, cls, selector, frame.frame());
    }
    deliver(sig, ret, buffer);
}

// The call interface of a method signature, or null with the reason.
const ZNFfiSig *methodSignature(const char *signature, ZNDStr *err) {
    const ZNFfiSig *sig = ZNFfi_Signature(signature, err);
    if (sig && (sig->argCount < 2 || sig->argTypes[0] != &ffi_type_pointer ||
                sig->argTypes[1] != &ffi_type_pointer)) {
        ZNDStr_Append(err, "a method takes the receiver and the selector first", -1);
        return nullptr;
    }
    return sig;
}

} // namespace

extern "C" int ZNClosure_CheckSignature(const char *signature, ZNDStr *err) {
    return methodSignature(signature, err) ? 0 : 1;
}

extern "C" IMP ZNClosure_ForRecord(ZNMethodRecord *record, ZNLang *lang, int depth) {
    if (!record || !lang || !record->signature)
        return nullptr;
    const char *name = sel_getName(record->selector);
    if (!lang->trampolines || depth < 0 || depth >= lang->trampolineCount ||
        !lang->trampolines[depth]) {
        ZNWarning("no trampoline entry of depth %d in %s for %s", depth, lang->name, name);
        return nullptr;
    }
    Registry &r = closureRegistry();
    Key key{record, record->signature, lang, depth};
    {
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.byRecord.find(key);
        if (it != r.byRecord.end())
            return it->second->code;
    }
    ZNDStrHolder err;
    const ZNFfiSig *sig = methodSignature(record->signature, &err);
    if (!sig) {
        ZNWarning("cannot implement %s with signature \"%s\": %s", name, record->signature,
                  err.c_str());
        return nullptr;
    }
    auto *c = new Closure{nullptr,
                          nullptr,
                          lang,
                          depth,
                          {record},
                          sig,
                          reinterpret_cast<ZNTrampolineFunc>(lang->trampolines[depth])};
    void *code = nullptr;
    c->closure = static_cast<ffi_closure *>(ffi_closure_alloc(sizeof(ffi_closure), &code));
    if (!c->closure || ffi_prep_closure_loc(c->closure, const_cast<ffi_cif *>(&sig->cif), incoming,
                                            c, code) != FFI_OK) {
        if (c->closure)
            ffi_closure_free(c->closure);
        delete c;
        ZNWarning("cannot make a closure for %s", name);
        return nullptr;
    }
    c->code = reinterpret_cast<IMP>(code);
    std::lock_guard<std::mutex> guard(r.lock);
    auto inserted = r.byRecord.emplace(key, c);
    if (!inserted.second) {
        // Another thread made it meanwhile.
        ffi_closure_free(c->closure);
        delete c;
        return inserted.first->second->code;
    }
    r.byCode.emplace(c->code, c);
    return c->code;
}

extern "C" void ZNClosure_ForgetRecord(ZNMethodRecord *record) {
    Registry &r = closureRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.byRecord.lower_bound(Key{record, nullptr, nullptr, INT32_MIN});
    while (it != r.byRecord.end() && std::get<0>(it->first) == record) {
        it->second->record.store(nullptr);
        it = r.byRecord.erase(it);
    }
}

extern "C" int ZNClosure_EnteredRecord(const void *entered, IMP imp, ZNMethodRecord **record) {
    const Closure *c = static_cast<const Closure *>(entered);
    if (!c || !imp || c->code != imp)
        return 0;
    *record = c->record.load();
    return 1;
}

extern "C" ZNLang *ZNClosure_EnteredLang(void) {
    const Closure *c = enteredClosure;
    return c ? c->lang : nullptr;
}

extern "C" int ZNClosure_Info(IMP imp, ZNLang **lang, int *depth, ZNMethodRecord **record) {
    if (!imp)
        return 0;
    const Closure *c = enteredClosure;
    if (!c || c->code != imp) {
        Registry &r = closureRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.byCode.find(imp);
        if (it == r.byCode.end())
            return 0;
        c = it->second;
    }
    if (lang)
        *lang = c->lang;
    if (depth)
        *depth = c->depth;
    if (record)
        *record = c->record.load();
    return 1;
}
