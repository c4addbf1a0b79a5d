// Sends and C-function calls: script values into an argument frame, the
// call through libffi, the result back into a script value.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "convert/ZNCValuePrivate.h"
#include "send/ZNFfi.h"
#include "ZNFfiDirect.h"
#include "send/ZNFrame.h"
#include "send/ZNOutObjects.h"
#include "send/ZNSendCachePrivate.h"

#include <objc/message.h>
#include <string.h>

#include <memory>
#include <string>
#include <type_traits>

extern "C" {
ZNSendInterceptor ZNSendInterceptorFunction = nullptr;
}

namespace {

// The arena of a thread's outermost send: kept between sends, emptied after
// each, so that a send pays for no arena of its own.  Its memory comes from
// the zone it was made in, as any arena's.
struct ReusedArena {
    ZNArena *arena;
    bool busy;
};
// Plain data, so that each use is one look-up of the thread's storage (a
// thread object with a destructor is checked for its set-up at each use).
thread_local ReusedArena reusedArena = {nullptr, false};

// Frees the thread's reused arena when the thread ends (unless a send is
// still using it); one made after this ran is left to the process's end.
struct ReusedArenaReleaser {
    ~ReusedArenaReleaser() {
        ZNArena *arena = reusedArena.arena;
        if (!arena || reusedArena.busy)
            return;
        reusedArena.arena = nullptr;
        NSZone *zone = static_cast<NSZone *>(arena->zone);
        NSZoneFree(zone, arena->blocks);
        NSZoneFree(zone, arena);
    }
};
thread_local ReusedArenaReleaser reusedArenaReleaser;

ZNArena *newReusedArena() {
    constexpr int kCapacity = 8;
    NSZone *zone = ZNZone_Temp ? static_cast<NSZone *>(ZNZone_Temp) : NSDefaultMallocZone();
    auto *arena = static_cast<ZNArena *>(NSZoneCalloc(zone, 1, sizeof(ZNArena)));
    arena->blocks = static_cast<void **>(NSZoneCalloc(zone, kCapacity, sizeof(void *)));
    arena->capacity = kCapacity;
    arena->zone = zone;
    // Its first use on a thread sets the releaser up for the thread's end.
    (void)&reusedArenaReleaser;
    return arena;
}

// The arena of a call, on the thread's stack of arenas until every way
// out: the thread's reused one, or for a send inside a send a new one.
class ArenaScope {
  public:
    explicit ArenaScope(bool wanted) {
        if (!wanted)
            return;
        ReusedArena &reused = reusedArena;
        reused_ = &reused;
        ZNThreadState *record = reused.busy ? nullptr : ZNThread_State();
        if (!record) {
            ZNArena_Push(0);
            kind_ = Kind::Pushed;
            return;
        }
        if (!reused.arena)
            reused.arena = newReusedArena();
        reused.arena->previous = record->arenas;
        record->arenas = reused.arena;
        reused.busy = true;
        kind_ = Kind::Reused;
    }
    ~ArenaScope() {
        if (kind_ == Kind::Pushed) {
            ZNArena_Pop();
        } else if (kind_ == Kind::Reused) {
            ZNArena *arena = reused_->arena;
            // The call may have released the thread's record.
            ZNThreadState *record = ZNThread_Find();
            if (record && record->arenas == arena)
                record->arenas = arena->previous;
            NSZone *zone = static_cast<NSZone *>(arena->zone);
            for (int32_t i = 0; i < arena->count; i++)
                NSZoneFree(zone, arena->blocks[i]);
            arena->count = 0;
            arena->previous = nullptr;
            reused_->busy = false;
        }
    }
    ArenaScope(const ArenaScope &) = delete;
    ArenaScope &operator=(const ArenaScope &) = delete;

  private:
    enum class Kind { None, Pushed, Reused };
    Kind kind_ = Kind::None;
    ReusedArena *reused_ = nullptr; // the thread's, looked up once
};

// Argument pointers for libffi, on the stack for common counts.
class ArgPointers {
  public:
    explicit ArgPointers(int count) {
        if (count > kInline) {
            heap_.reset(new void *[count]);
            data_ = heap_.get();
        }
    }
    void **data() { return data_; }

  private:
    static constexpr int kInline = 16;
    void *inline_[kInline];
    std::unique_ptr<void *[]> heap_;
    void **data_ = inline_;
};

const char *signOf(id receiver) {
    Class cls = receiver ? object_getClass(receiver) : Nil;
    return cls && class_isMetaClass(cls) ? "+" : "-";
}

// The send as messages name it: -[receiver sel], -[Class::receiver sel],
// -[Class::receiver::* sel], function name.
std::string describeSend(int mode, void *target, const ZNMethodDesc *desc) {
    ZNDStrHolder text;
    if (mode == ZNSEND_FUNCTION) {
        const char *name = reinterpret_cast<const char *>(desc->selector);
        if (name)
            ZNDStr_Appendf(&text, "function %s", name);
        else
            ZNDStr_Appendf(&text, "function 0x%lx", (unsigned long)desc->imp);
        return text.c_str();
    }
    const char *selector = desc->selector ? sel_getName(desc->selector) : "(null)";
    if (mode == ZNSEND_PLAIN) {
        id receiver = static_cast<id>(target);
        ZNDStr_VAppend(&text, signOf(receiver), "[", (char *)nullptr);
        ZNId_AppendName(receiver, &text);
        ZNDStr_VAppend(&text, " ", selector, "]", (char *)nullptr);
        return text.c_str();
    }
    auto *super = static_cast<ZNSuperTarget *>(target);
    id receiver = super ? super->self : nil;
    Class cls = super ? super->super_class : Nil;
    ZNDStr_VAppend(&text, signOf(receiver), "[", cls ? class_getName(cls) : "Nil",
                   "::", (char *)nullptr);
    ZNId_AppendName(receiver, &text);
    ZNDStr_VAppend(&text, mode == ZNSEND_EX ? "::* " : " ", selector, "]", (char *)nullptr);
    return text.c_str();
}

int failCall(ZNDStr *err, const char *message, int mode, void *target, const ZNMethodDesc *desc) {
    ZNDStr_VAppend(err, message, describeSend(mode, target, desc).c_str(), (char *)nullptr);
    return 1;
}

int failPreparing(ZNDStr *err, int mode, void *target, const ZNMethodDesc *desc) {
    failCall(err, "\n  (while preparing the call of ", mode, target, desc);
    ZNDStr_Append(err, ")", -1);
    return 1;
}

int countMismatch(ZNDStr *err, const char *message, int mode, void *target,
                  const ZNMethodDesc *desc, int count, int expected) {
    failCall(err, message, mode, target, desc);
    ZNDStr_Appendf(err, " (%d args, expected %d)", count, expected);
    return 1;
}

// The converter of a number letter.  A number result needs none of
// ZNCValue_Fetch's work (aliases, nesting, compounds): its slot is called
// as ZNCValue_Fetch would call it.
ZNConverterSlot *numberSlot(ZNConverterTable *conv, char letter) {
    switch (letter) {
    case 'c': return &conv->charSlot;
    case 'C':
    case 'B': return &conv->ucharSlot;
    case 'i': return &conv->intSlot;
    case 'I': return &conv->uintSlot;
    case 's': return &conv->shortSlot;
    case 'S': return &conv->ushortSlot;
    case 'l': return &conv->longSlot;
    case 'L': return &conv->ulongSlot;
    case 'q': return &conv->longLong;
    case 'Q': return &conv->ulongLong;
    case 'f': return &conv->floatSlot;
    case 'd': return &conv->doubleSlot;
    default: return nullptr;
    }
}

// The converter a send gives an argument or result of the canonical type
// `type` itself, or null where ZNCValue_Store or ZNCValue_Fetch has more
// to do (compounds, pointers, checks, owned memory, classes to check on
// store, types checked at run time).
ZNConverterSlot *directConverterSlot(ZNConverterTable *conv, const char *type, unsigned long flags,
                                     bool store) {
    if (!conv || (flags & (ZNCONV_CHECK | ZNCONV_OWNED)))
        return nullptr;
    switch (*type) {
    case '@': return ZNOpt_RuntimeTypeCheck ? nullptr : &conv->object;
    case '#': return store || ZNOpt_RuntimeTypeCheck ? nullptr : &conv->klass;
    case ':': return &conv->selector;
    default: return numberSlot(conv, *type);
    }
}

// One argument into its place in the frame; out of line, so that sends
// without arguments keep a short path.
__attribute__((noinline)) int storeArgument(ZNDStr *err, ZNLang *lang, const ZNFfiSig *sig, int i,
                                            void *value, void *address, unsigned long flags) {
    const char *type =
        (size_t)i < sig->argCanonical.size() ? sig->argCanonical[(size_t)i] : nullptr;
    ZNConverterSlot *slot =
        type ? directConverterSlot(lang->converters, type, flags, true) : nullptr;
    if (!slot && type && *type == '{' && lang->converters && !(flags & ZNCONV_CHECK)) {
        // A structure of numbers (a range, a point) member by member from
        // the signature's list; anything it cannot store goes the general way.
        const std::vector<ZNCValueFlatMember> &members = sig->argFlatMembers[(size_t)i];
        if (!members.empty() && !ZNLang_FindCType(lang, type) &&
            zncv::storeFlatStruct(err, lang, value, static_cast<char *>(address), members.data(),
                                  members.size(), flags) == 0)
            return 0;
    }
    if (!slot)
        return ZNCValue_Store(err, lang, value, address, sig->argEncodings[(size_t)i], flags);
    // As ZNCValue_Store: a failed store leaves an object datum as it was.
    id *datum = static_cast<id *>(address);
    id old = *type == '@' ? *datum : nil;
    int rc = slot->store(err, value, address, type, flags);
    if (rc && *type == '@')
        *datum = old;
    return rc;
}

// Where the call's printf-style format lies, when it has one that the
// declared arguments fit: a function by its name (unless variadic
// functions are trusted), a compiled method by its selector (a script's
// own method reads no C varargs).
bool formatSiteOf(int mode, const ZNMethodDesc *desc, const ZNFfiSig *sig, ZNFormatSite *site) {
    // A method's format comes after self and _cmd, its values after it.
    if (mode != ZNSEND_FUNCTION && sig->argCount <= 2)
        return false;
    bool known;
    if (mode == ZNSEND_FUNCTION)
        known = !ZNOpt_TrustVarargFunctions &&
                ZNFormat_SiteForFunction(reinterpret_cast<const char *>(desc->selector), site);
    else
        known = ZNFormat_SiteForSelector(desc->selector, site) &&
                !(desc->imp && ZNClosure_Info(desc->imp, nullptr, nullptr, nullptr));
    return known && site->firstValue == sig->argCount && site->format >= 0 &&
           site->format < sig->argCount;
}

// The language table's send hooks, then the interceptor: 0 goes on, 2
// ends the send as a success, other values end it with that result.
int hookResult(int result) { return result == 2 ? 0 : result; }

} // namespace

extern "C" void ZNSend_SetInterceptor(ZNSendInterceptor interceptor) {
    ZNSendInterceptorFunction = interceptor;
}

extern "C" ZNSendInterceptor ZNSend_Interceptor(void) { return ZNSendInterceptorFunction; }

namespace {

// A step of a send that may end it: kGoOn, or the send's result.
constexpr int kGoOn = -1;

// Each step of one send is its own function, all of them compiled into the
// send: the path stays as short as one function's.
#define ZNSEND_STEP __attribute__((always_inline)) inline

// One send or C-function call on its way: what its steps share.
struct SendCall {
    ZNDStr *err;
    ZNLang *lang;
    int mode;
    void *target;
    ZNMethodDesc *desc;
    int count;
    void **values;
    bool function;
    id receiver;
    ZNSuperTarget *super;
    const ZNFfiSig *sig;
    // The printf-style format the values follow, when there is one.
    bool formatted;
    ZNFormatSite site;
    uint64_t formatWord[2];
    // The cache entry of a send whose method is brief (ZNSendBrief.mm), or null.
    ZNSendCacheEntry *brief = nullptr;

    std::string described() const { return describeSend(mode, target, desc); }
    int failConverting(const char *what) const {
        ZNDStr_VAppend(err, what, described().c_str(), ")", (char *)nullptr);
        return 1;
    }
};

// The call's words, and its receiver; a message to nil is nil, with
// nothing converted or called.
ZNSEND_STEP int checkCall(SendCall &c, void *outResult, unsigned long resultFlags) {
    ZNDStr *err = c.err;
    if (!c.desc) {
        ZNDStr_Appendf(err, "no %s description", c.function ? "function" : "method");
        return 1;
    }
    if (c.mode < ZNSEND_PLAIN || c.mode > ZNSEND_FUNCTION) {
        ZNDStr_Appendf(err, "illegal send mode %d", c.mode);
        return 1;
    }
    if (!c.lang) {
        ZNDStr_Append(err, "no language table for the send", -1);
        return 1;
    }
    if (c.count < 0 || (c.count > 0 && !c.values)) {
        ZNDStr_Appendf(err, "illegal argument count %d", c.count);
        return 1;
    }
    if (c.mode == ZNSEND_SUPER || c.mode == ZNSEND_EX) {
        c.super = static_cast<ZNSuperTarget *>(c.target);
        if (!c.super || !c.super->super_class) {
            ZNDStr_Append(err, "super message with no superclass", -1);
            return 1;
        }
        if (c.count < 2) {
            ZNDStr_Append(err, "super message with no arguments", -1);
            return 1;
        }
        c.receiver = c.super->self;
    } else if (c.mode == ZNSEND_PLAIN) {
        c.receiver = static_cast<id>(c.target);
    }
    if ((c.mode == ZNSEND_EX || c.function) && !c.desc->imp)
        return failCall(err, "no implementation to call for ", c.mode, c.target, c.desc);
    if (c.function)
        return kGoOn;
    if (c.receiver == ZNID_FAILED) {
        ZNDStr_Append(err, "illegal object", -1);
        return 1;
    }
    if (ZNOpt_BadObjectCheck) {
        if (const char *reason = ZNId_Check(c.receiver)) {
            ZNDStr_Append(err, reason, -1);
            return 1;
        }
    }
    if (!c.receiver || (c.mode == ZNSEND_PLAIN && c.count < 2)) {
        if (!outResult)
            return 0;
        return ZNCValue_Fetch(err, c.lang, outResult, &c.receiver, "@",
                              resultFlags | ZNCONV_PROMOTED);
    }
    return kGoOn;
}

// The language table's send hooks.
ZNSEND_STEP int runHooks(SendCall &c, void *outResult) {
    for (ZNLangHook hook : {c.lang->sendHooks.first, c.lang->sendHooks.second}) {
        if (!hook)
            continue;
        int r = reinterpret_cast<ZNSendHookFunc>(hook)(c.err, c.mode, c.target, c.desc, c.count,
                                                       c.values, outResult, c.lang);
        if (r)
            return hookResult(r);
    }
    return kGoOn;
}

// The signature of the description: the entry's, while the entry still
// holds this method (the hooks may have run scripts that refilled it; it
// is dropped otherwise).  0, or 1 with the message.
ZNSEND_STEP int signatureOf(SendCall &c, ZNSendCacheEntry *&entry) {
    ZNMethodDesc *desc = c.desc;
    if (entry && (entry->desc.imp != desc->imp || entry->desc.types != desc->types ||
                  entry->desc.selector != desc->selector))
        entry = nullptr;
    c.sig = entry && entry->sig ? entry->sig : ZNFfi_Signature(desc->types, c.err);
    if (!c.sig)
        return failPreparing(c.err, c.mode, c.target, desc);
    if (entry)
        entry->sig = c.sig;
    if (c.count < c.sig->argCount)
        return countMismatch(c.err, "too few arguments for ", c.mode, c.target, desc, c.count,
                             c.sig->argCount);
    return 0;
}

// The signature extended for values past the declared arguments: typed by
// the call's printf-style format (converted first, and read), or the
// variadic promotion of each.  0, or 1 with the message.
ZNSEND_STEP int extendSignature(SendCall &c, ZNSendCacheEntry *entry, unsigned long argFlags) {
    ZNDStr *err = c.err;
    unsigned generation = entry ? ZNFormat_Generation() : 0;
    if (entry && entry->format >= 0 && entry->formatGeneration == generation) {
        c.formatted = entry->format != 0;
        c.site = entry->site;
    } else {
        c.formatted = formatSiteOf(c.mode, c.desc, c.sig, &c.site);
        if (entry) {
            entry->format = c.formatted ? 1 : 0;
            entry->formatGeneration = generation;
            entry->site = c.site;
        }
    }
    if (c.formatted) {
        int format = c.site.format;
        if (ZNCValue_Store(err, c.lang, c.values[format], c.formatWord,
                           c.sig->argEncodings[(size_t)format], argFlags)) {
            ZNDStr_Appendf(err, "\n  (while converting argument #%d for ", format);
            return c.failConverting("");
        }
        ZNDStrHolder types, text;
        int taken = ZNFormat_ArgumentTypesAt(c.sig->argEncodings[(size_t)format], c.formatWord,
                                             &types, &text, err);
        if (taken < 0)
            return failCall(err, " for ", c.mode, c.target, c.desc);
        if (taken != c.count - c.site.firstValue) {
            ZNDStr_Appendf(err, "format \"%.50s%s\" takes %d value%s, got %d, for ", text.c_str(),
                           text.length() > 50 ? "..." : "", taken, taken == 1 ? "" : "s",
                           c.count - c.site.firstValue);
            return failCall(err, "", c.mode, c.target, c.desc);
        }
        c.sig = ZNFfi_ExtendedWith(c.sig, types.c_str(), err);
        if (!c.sig)
            return failPreparing(err, c.mode, c.target, c.desc);
    } else if (c.count > c.sig->argCount) {
        if (!c.sig->variadic && (c.function || !ZNOpt_MethodVarargsOk))
            return countMismatch(err, "too many arguments for ", c.mode, c.target, c.desc, c.count,
                                 c.sig->argCount);
        c.sig = ZNFfi_Extended(c.sig, c.count - c.sig->argCount, err);
        if (!c.sig)
            return failPreparing(err, c.mode, c.target, c.desc);
    }
    return 0;
}

// The arguments in order, each at its offset in the layout of the
// signature, and their addresses for libffi.  0, or 1 with the message.
ZNSEND_STEP int storeArguments(SendCall &c, char *area, void **avalues, unsigned long argFlags) {
    for (int i = 0; i < c.count; i++) {
        void *address = area + c.sig->argOffsets[i];
        avalues[i] = address;
        if (!c.function && i == 0) {
            *static_cast<id *>(address) = c.receiver;
        } else if (!c.function && i == 1) {
            *static_cast<SEL *>(address) = c.desc->selector;
        } else if (c.formatted && i == c.site.format) {
            memcpy(address, c.formatWord, sizeof(void *));
        } else if (storeArgument(c.err, c.lang, c.sig, i, c.values[i], address, argFlags)) {
            ZNDStr_Appendf(c.err, "\n  (while converting argument #%d for ", i);
            return c.failConverting("");
        }
    }
    return 0;
}

// The call itself, inside the language's invoke bracket, after the send
// interceptor has seen its frame.  An exception goes to *outException.
ZNSEND_STEP int invoke(SendCall &c, ZNFrame &frame, void **args, void *outResult,
                       id *outException) {
    const ZNFfiSig *sig = c.sig;
    if (ZNSendInterceptor interceptor = ZNSendInterceptorFunction) {
        long frameSize = (sig->frameSize + 7) / 8 * 8;
        if (int r = interceptor(c.err, c.lang, c.mode, c.target, c.desc, c.count, c.values,
                                frame.frame(), frameSize, outResult))
            return hookResult(r);
    }
    IMP imp = c.desc->imp;
    if (!imp)
        imp = c.mode == ZNSEND_SUPER ? objc_msg_lookup_super(c.super, c.desc->selector)
                                     : objc_msg_lookup(c.receiver, c.desc->selector);
    void *result = frame.result();
    ffi_cif *cif = const_cast<ffi_cif *>(&sig->cif);
    // A brief method runs with the language's lock kept.
    ZNInvokeBeginFunc invokeBegin = c.lang->invokeBegin;
    ZNInvokeEndFunc invokeEnd = c.lang->invokeEnd;
    if (invokeBegin && c.brief && znsend::keepsLock(c.brief, c.lang, sig, args))
        invokeBegin = nullptr, invokeEnd = nullptr;
    void *invokeWord = invokeBegin ? invokeBegin() : nullptr;
    id exception = sig->direct ? ZNGuard([&] { ZNFfi_CallDirect(sig, FFI_FN(imp), result, args); })
                               : ZNGuard([&] { ffi_call(cif, FFI_FN(imp), result, args); });
    if (invokeEnd)
        invokeEnd(invokeWord);
    if (exception) {
        if (outException)
            *outException = exception;
        return 1;
    }
    return kGoOn;
}

// The result into a script value.  A method may return anything where an
// object is declared (a message forwarded by -performSelector: to a method
// returning int, say): the object is checked before any converter reads
// its class.
ZNSEND_STEP int fetchResult(SendCall &c, void *result, void *outResult, unsigned long resultFlags) {
    const ZNFfiSig *sig = c.sig;
    if (ZNOpt_BadObjectCheck && (*sig->returnType == '@' || *sig->returnType == '#')) {
        id object = *static_cast<id *>(result);
        if (const char *reason = ZNId_Check(object)) {
            ZNDStr_Appendf(c.err, "%s (object at 0x%lx)", reason, (unsigned long)(uintptr_t)object);
            return c.failConverting("\n  (while converting value returned from ");
        }
    }
    uint64_t zero[2] = {0, 0};
    bool isVoid = sig->returnKind == ZNFfiReturn::Void;
    ZNConverterSlot *slot =
        isVoid ? nullptr
               : directConverterSlot(c.lang->converters, sig->returnCanonical, resultFlags, false);
    if (slot) {
        *static_cast<void **>(outResult) = nullptr;
        if (slot->fetch(c.err, outResult, result, sig->returnCanonical,
                        resultFlags | ZNCONV_PROMOTED))
            return c.failConverting("\n  (while converting value returned from ");
        return 0;
    }
    if (ZNCValue_Fetch(c.err, c.lang, outResult, isVoid ? zero : result,
                       isVoid ? "v" : sig->returnType, resultFlags | ZNCONV_PROMOTED))
        return c.failConverting("\n  (while converting value returned from ");
    return 0;
}

// A send whose signature is settled: its frame, arguments, call and
// result.  With `HandsBack` the signature has pointer arguments through
// which objects may come back: each object stored there is held for the
// script before the send's pool goes, whether the call returned or raised.
struct NoOutObjects {};

template <bool HandsBack>
ZNSEND_STEP int callWithFrame(SendCall &c, void *outResult, id *outException,
                              unsigned long argFlags, unsigned long resultFlags) {
    size_t resultSize = c.sig->returnSize + 8 > 16 ? (size_t)c.sig->returnSize + 8 : 16;
    ZNFrame frame((size_t)c.sig->frameSize + 16, resultSize);
    ArgPointers avalues(c.count);
    if (storeArguments(c, frame.area(), avalues.data(), argFlags))
        return 1;
    std::conditional_t<HandsBack, znsend::OutObjects, NoOutObjects> outs;
    if constexpr (HandsBack)
        outs.before(c.sig, frame.area());
    int rc = invoke(c, frame, avalues.data(), outResult, outException);
    if constexpr (HandsBack)
        outs.after();
    if (rc != kGoOn)
        return rc;
    return outResult ? fetchResult(c, frame.result(), outResult, resultFlags) : 0;
}

// Out of line: the usual path stays as short as it was.
__attribute__((noinline)) int callHandingBack(SendCall &c, void *outResult, id *outException,
                                              unsigned long argFlags, unsigned long resultFlags) {
    return callWithFrame<true>(c, outResult, outException, argFlags, resultFlags);
}

ZNSEND_STEP int callWithSignature(SendCall &c, void *outResult, id *outException,
                                  unsigned long argFlags, unsigned long resultFlags) {
    if (__builtin_expect(!c.sig->outObjects.empty(), 0))
        return callHandingBack(c, outResult, outException, argFlags, resultFlags);
    return callWithFrame<false>(c, outResult, outException, argFlags, resultFlags);
}

int sendCall(ZNDStr *err, ZNLang *lang, int mode, void *target, ZNMethodDesc *desc, int count,
             void **values, void *outResult, id *outException, unsigned long argFlags,
             unsigned long resultFlags, ZNSendCacheEntry *entry) {
    SendCall c = {err, lang,    mode,    target, desc, count, values, mode == ZNSEND_FUNCTION,
                  nil, nullptr, nullptr, false,  {},   {0, 0}};
    int rc = checkCall(c, outResult, resultFlags);
    if (rc == kGoOn)
        rc = runHooks(c, outResult);
    if (rc != kGoOn)
        return rc;
    if (signatureOf(c, entry))
        return 1;
    c.brief = entry && entry->brief ? entry : nullptr;
    // Temporary memory of conversions lives until the call has returned.
    ArenaScope arena(count >= 3 || c.function);
    if (extendSignature(c, entry, argFlags))
        return 1;
    return callWithSignature(c, outResult, outException, argFlags, resultFlags);
}

// A plain send through a cache entry that knows all the checks of the
// general path answer "go on": the entry holds this method with its
// signature and knows it takes no format, the call has the declared
// arguments and a receiver, and no hook or interceptor is set.
ZNSEND_STEP bool entryIsEnough(ZNLang *lang, ZNSendCacheEntry *entry, id receiver,
                               const ZNMethodDesc *desc, int count, void **values) {
    const ZNFfiSig *sig = entry ? entry->sig : nullptr;
    return sig && desc && lang && values && receiver && receiver != ZNID_FAILED && desc->imp &&
           entry->desc.imp == desc->imp && entry->desc.types == desc->types &&
           entry->desc.selector == desc->selector && count == sig->argCount && count >= 2 &&
           !lang->sendHooks.first && !lang->sendHooks.second && !ZNSendInterceptorFunction &&
           entry->format == 0 && entry->formatGeneration == ZNFormat_Generation();
}

template <bool HandsBack>
ZNSEND_STEP int entrySendWith(ZNDStr *err, ZNLang *lang, ZNSendCacheEntry *entry, id receiver,
                              ZNMethodDesc *desc, int count, void **values, void *outResult,
                              id *outException, unsigned long argFlags, unsigned long resultFlags) {
    SendCall c = {err,   lang,     ZNSEND_PLAIN, receiver,   desc,  count, values,
                  false, receiver, nullptr,      entry->sig, false, {},    {0, 0}};
    c.brief = entry->brief ? entry : nullptr;
    if (ZNOpt_BadObjectCheck) {
        if (const char *reason = ZNId_Check(receiver)) {
            ZNDStr_Append(err, reason, -1);
            return 1;
        }
    }
    ArenaScope arena(count >= 3);
    return callWithFrame<HandsBack>(c, outResult, outException, argFlags, resultFlags);
}

__attribute__((noinline)) int
entrySendHandingBack(ZNDStr *err, ZNLang *lang, ZNSendCacheEntry *entry, id receiver,
                     ZNMethodDesc *desc, int count, void **values, void *outResult,
                     id *outException, unsigned long argFlags, unsigned long resultFlags) {
    return entrySendWith<true>(err, lang, entry, receiver, desc, count, values, outResult,
                               outException, argFlags, resultFlags);
}

// The send of a cached entry; one whose signature hands objects back
// through pointers goes its own way, out of line.
int entrySendCall(ZNDStr *err, ZNLang *lang, ZNSendCacheEntry *entry, id receiver,
                  ZNMethodDesc *desc, int count, void **values, void *outResult, id *outException,
                  unsigned long argFlags, unsigned long resultFlags) {
    if (__builtin_expect(!entry->sig->outObjects.empty(), 0))
        return entrySendHandingBack(err, lang, entry, receiver, desc, count, values, outResult,
                                    outException, argFlags, resultFlags);
    return entrySendWith<false>(err, lang, entry, receiver, desc, count, values, outResult,
                                outException, argFlags, resultFlags);
}

#undef ZNSEND_STEP

} // namespace

extern "C" int ZNSend_Call(ZNDStr *err, ZNLang *lang, int mode, void *target, ZNMethodDesc *desc,
                           int count, void **values, void *outResult, id *outException,
                           unsigned long argFlags, unsigned long resultFlags) {
    return sendCall(err, lang, mode, target, desc, count, values, outResult, outException, argFlags,
                    resultFlags, nullptr);
}

extern "C" int ZNSend_CallEntry(ZNDStr *err, ZNLang *lang, ZNSendCacheEntry *entry, id receiver,
                                ZNMethodDesc *desc, int count, void **values, void *outResult,
                                id *outException, unsigned long argFlags,
                                unsigned long resultFlags) {
    if (entryIsEnough(lang, entry, receiver, desc, count, values))
        return entrySendCall(err, lang, entry, receiver, desc, count, values, outResult,
                             outException, argFlags, resultFlags);
    return sendCall(err, lang, ZNSEND_PLAIN, receiver, desc, count, values, outResult, outException,
                    argFlags, resultFlags, entry);
}
