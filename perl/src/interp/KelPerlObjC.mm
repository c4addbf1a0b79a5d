// Foundation work for the Perl side (see KelPerlObjC.h).
#include "interp/KelPerlObjC.h"
#include "objects/KelPerlSVRefs.h"

#import <Foundation/Foundation.h>
#import <KelPerl/ZNKelPerlInterp.h>
#import <KelPerl/ZNPerlObject.h>
#import <KelPerl/ZNPerlSV.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNClass.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNNil.h>
#include <objc/runtime.h>

#include <atomic>

#include <KelPerl/KelPerl.h>

void *KelPerlObjC_PushPool(void) { return [[NSAutoreleasePool alloc] init]; }

void *KelPerlObjC_PushPoolUnlessKept(void) {
    return ZNSend_KeepsForScript() ? nullptr : KelPerlObjC_PushPool();
}

id KelPerlObjC_PopPool(void *pool) {
    return ZNGuard([pool] { [static_cast<NSAutoreleasePool *>(pool) release]; });
}

void KelPerl_SendPoolEnd(ZNSendPool *pool, int failed, id *exception) {
    [*exception retain];
    // A -release that raises as the pool empties is a warning, as in any pool.
    if (id used = ZNSend_PoolEnd(pool, failed))
        (void)ZNSend_ReleasePool(used);
    [*exception autorelease];
}

id KelPerlObjC_EnsureBasePool(void) {
    // A plain perl has no pool: what sends leave autoreleased goes here.
    return [NSAutoreleasePool currentPool] ? nil : [[NSAutoreleasePool alloc] init];
}

void KelPerlObjC_DrainPoolIfInnermost(id pool) {
    static Class poolClass = [NSAutoreleasePool class];
    // Only while no pool of anybody else's is open above it.
    if (pool && [poolClass currentPool] == pool)
        (void)ZNSend_EmptyPool(pool);
}

const char *KelPerlObjC_IdText(id object) {
    const char *text = nullptr;
    if (ZNGuard([&] { text = [[ZNId_ToString(object) description] UTF8String]; }))
        return "?";
    return text ? text : "";
}

void KelPerlObjC_Retain(id object) { [object retain]; }
namespace {
// NSObject's own -retain, as compiled: it cannot raise, and needs no guard.
const SEL sRetainSel = sel_registerName("retain");
const IMP sRootRetain = class_getMethodImplementation(objc_getClass("NSObject"), sRetainSel);
} // namespace

// Any other -retain may be a script's.
id KelPerlObjC_RetainGuarded(id object) {
    IMP imp = objc_msg_lookup(object, sRetainSel);
    if (imp != sRootRetain)
        return ZNGuard([&] { [object retain]; });
    imp(object, sRetainSel);
    return nil;
}

id KelPerlObjC_Release(id object) {
    return ZNGuard([object] { [object release]; });
}

void KelPerlObjC_Autorelease(id object) { [object autorelease]; }

bool KelPerlObjC_IsInstance(id object) { return object && !ZNId_IsClass(object); }

bool KelPerlObjC_IsMetaClass(id object) {
    return ZNId_IsClass(object) && !ZNId_IsPlainClass(object);
}

bool KelPerlObjC_IsKindOf(id object, Class cls) { return ZNId_IsKindOf(object, cls); }

id KelPerlObjC_String(const char *text, size_t length, bool utf8) {
    NSString *s =
        [[NSString alloc] initWithBytes:text
                                 length:length
                               encoding:utf8 ? NSUTF8StringEncoding : NSISOLatin1StringEncoding];
    return [s autorelease];
}

id KelPerlObjC_LongLong(long long value) { return [NSNumber numberWithLongLong:value]; }
id KelPerlObjC_UnsignedLongLong(unsigned long long value) {
    return [NSNumber numberWithUnsignedLongLong:value];
}
id KelPerlObjC_Double(double value) { return [NSNumber numberWithDouble:value]; }
id KelPerlObjC_Bool(bool value) { return [NSNumber numberWithBool:value ? YES : NO]; }
id KelPerlObjC_NilObject(void) { return ZNNilObject; }

id KelPerlObjC_NewArray(size_t capacity) { return [NSMutableArray arrayWithCapacity:capacity]; }
// The container retains what it is given, whose -retain may be a script's.
id KelPerlObjC_ArrayAdd(id array, id element) {
    return ZNGuard([&] { [array addObject:element]; });
}
id KelPerlObjC_NewDictionary(void) { return [NSMutableDictionary dictionary]; }
id KelPerlObjC_DictionarySet(id dictionary, id key, id value) {
    return ZNGuard([&] { [dictionary setObject:value forKey:key]; });
}

namespace {

SEL counterpartSelector() {
    static SEL selector = sel_registerName("_perlObject");
    return selector;
}

// Asked of the runtime: the class may be a proxy's or not rooted in NSObject.
KelPerlKind kindOfClass(Class cls) {
    if (ZNClass_InheritsFrom(cls, [ZNPerlSV class]))
        return KelPerlKind_PerlSV;
    if (ZNClass_InheritsFrom(cls, ZNNSStringClass))
        return KelPerlKind_String;
    if (ZNClass_InheritsFrom(cls, ZNNSArrayClass))
        return KelPerlKind_Array;
    if (ZNClass_InheritsFrom(cls, ZNNSDictionaryClass))
        return KelPerlKind_Dictionary;
    if (ZNClass_InheritsFrom(cls, ZNNSNumberClass))
        return KelPerlKind_Number;
    return KelPerlKind_Other;
}

struct CounterpartCall {
    id object;
    id result;
};

void askCounterpart(void *context) {
    auto *call = static_cast<CounterpartCall *>(context);
    call->result = reinterpret_cast<id (*)(id, SEL)>(
        objc_msg_lookup(call->object, counterpartSelector()))(call->object, counterpartSelector());
}

// A class's kind never changes: each thread keeps the last few it asked for.
struct KindCache {
    struct Entry {
        Class cls;
        KelPerlKind kind;
        bool counterpart;
        bool distant; // a proxy for an object of another process
    } entries[64];
};
thread_local KindCache tKinds;

const KindCache::Entry &cachedKind(Class cls) {
    auto &entry = tKinds.entries[(reinterpret_cast<uintptr_t>(cls) >> 4) & 63];
    if (entry.cls != cls) {
        entry.kind = kindOfClass(cls);
        entry.distant = ZNClass_InheritsFrom(cls, [NSDistantObject class]);
        // Counterparts in the bridge's table are found there; a class may answer its own.
        static IMP tableAnswer =
            class_getMethodImplementation([NSObject class], counterpartSelector());
        entry.counterpart =
            class_respondsToSelector(cls, counterpartSelector()) &&
            class_getMethodImplementation(cls, counterpartSelector()) != tableAnswer;
        entry.cls = cls;
    }
    return entry;
}

} // namespace

namespace {

// Whether a class has -retain and -release (a class not rooted in NSObject
// may lack them), kept for the last classes asked about by any thread: a
// slot is one word, the class with the answer in its low bit.
bool countsReferences(Class cls) {
    static std::atomic<uintptr_t> slots[64];
    auto word = reinterpret_cast<uintptr_t>(cls);
    std::atomic<uintptr_t> &slot = slots[(word >> 4) & 63];
    uintptr_t seen = slot.load(std::memory_order_relaxed);
    if ((seen & ~uintptr_t{1}) == word)
        return seen & 1;
    bool counts = class_respondsToSelector(cls, @selector(retain)) &&
                  class_respondsToSelector(cls, @selector(release));
    slot.store(word | (counts ? 1 : 0), std::memory_order_relaxed);
    return counts;
}

} // namespace

bool KelPerlObjC_IsRetainedKind(id object) {
    if (!KelPerlObjC_IsInstance(object))
        return false;
    Class cls = object_getClass(object);
    return cls != ZNNSAutoreleasePoolClass && cls != ZNProtocolClass && countsReferences(cls);
}

namespace {

// Classes whose -retainCount, -release and -dealloc are compiled, per
// thread, with those implementations: a method replaced since is looked at
// anew.
struct QuietReleaseEntry {
    Class cls;
    IMP release;
    IMP retainCount;
    IMP dealloc;
    bool value; // a string or a number: its -dealloc frees no other object
};
thread_local QuietReleaseEntry tQuietRelease[32];

} // namespace

int KelPerlObjC_ReleasesQuietly(id object) {
    static SEL releaseSel = sel_registerName("release");
    static SEL countSel = sel_registerName("retainCount");
    static SEL deallocSel = sel_registerName("dealloc");
    Class cls = object_getClass(object);
    QuietReleaseEntry &e = tQuietRelease[(reinterpret_cast<uintptr_t>(cls) >> 4) & 31];
    // A class met anew answers first: the runtime's lookup of a method it
    // lacks would start its forwarding.
    if (e.cls != cls &&
        (!class_respondsToSelector(cls, releaseSel) || !class_respondsToSelector(cls, countSel) ||
         !class_respondsToSelector(cls, deallocSel)))
        return 0;
    IMP release = objc_msg_lookup(object, releaseSel);
    IMP count = objc_msg_lookup(object, countSel);
    IMP dealloc = objc_msg_lookup(object, deallocSel);
    if (e.cls != cls || e.release != release || e.retainCount != count || e.dealloc != dealloc) {
        if (ZNClosure_Info(release, nullptr, nullptr, nullptr) ||
            ZNClosure_Info(count, nullptr, nullptr, nullptr) ||
            ZNClosure_Info(dealloc, nullptr, nullptr, nullptr))
            return 0;
        KelPerlKind kind = cachedKind(cls).kind;
        e = {cls, release, count, dealloc,
             kind == KelPerlKind_String || kind == KelPerlKind_Number};
    }
    if (e.value)
        return 1;
    return reinterpret_cast<NSUInteger (*)(id, SEL)>(reinterpret_cast<void (*)(void)>(count))(
               object, countSel) > 1;
}

KelPerlKind KelPerlObjC_Kind(id object) {
    if (!object || object == ZNNilObject)
        return KelPerlKind_Nil;
    if (!KelPerlObjC_IsInstance(object))
        return KelPerlKind_Other;
    const KindCache::Entry &entry = cachedKind(object_getClass(object));
    if (!entry.distant)
        return entry.kind;
    // The object behind a proxy is a container when it says so.
    if (ZNId_ClaimsKindOf(object, ZNNSArrayClass))
        return KelPerlKind_Array;
    if (ZNId_ClaimsKindOf(object, ZNNSDictionaryClass))
        return KelPerlKind_Dictionary;
    return KelPerlKind_Other;
}

bool KelPerlObjC_HasCounterpart(id object) {
    if (!object || object == ZNNilObject || !KelPerlObjC_IsInstance(object))
        return false;
    return cachedKind(object_getClass(object)).counterpart || KelPerl_POGetObject(object);
}

id KelPerlObjC_Counterpart(id object, id *raised) {
    *raised = nil;
    if (!cachedKind(object_getClass(object)).counterpart)
        return KelPerl_POGetObject(object);
    CounterpartCall call = {object, nil};
    *raised = ZNException_Guard(askCounterpart, &call);
    return *raised ? nil : call.result;
}

const char *KelPerlObjC_UTF8(id string, size_t *length) {
    const char *text = [static_cast<NSString *>(string) UTF8String];
    if (!text)
        text = "";
    *length = strlen(text);
    // UTF8String stops at a NUL character: take the bytes when there is one.
    NSUInteger bytes =
        [static_cast<NSString *>(string) lengthOfBytesUsingEncoding:NSUTF8StringEncoding];
    if (bytes != *length) {
        NSData *data = [static_cast<NSString *>(string) dataUsingEncoding:NSUTF8StringEncoding];
        *length = [data length];
        return static_cast<const char *>([data bytes]);
    }
    return text;
}

char KelPerlObjC_NumberKind(id number, long long *ival, unsigned long long *uval, double *dval) {
    NSNumber *n = static_cast<NSNumber *>(number);
    const char *type = [n objCType];
    char t = type ? type[0] : 'i';
    switch (t) {
    case 'B': *ival = [n boolValue] ? 1 : 0; return 'b';
    case 'f':
    case 'd':
    case 'D': *dval = [n doubleValue]; return 'd';
    case 'C':
    case 'S':
    case 'I':
    case 'L':
    case 'Q': *uval = [n unsignedLongLongValue]; return 'u';
    default: *ival = [n longLongValue]; return 'i';
    }
}

size_t KelPerlObjC_Count(id collection) { return [collection count]; }
id KelPerlObjC_ArrayAt(id array, size_t index) { return [array objectAtIndex:index]; }
id KelPerlObjC_DictionaryKeys(id dictionary) { return [dictionary allKeys]; }
id KelPerlObjC_DictionaryAt(id dictionary, id key) { return [dictionary objectForKey:key]; }

const char *KelPerlObjC_DescriptionUTF8(id object, size_t *length) {
    NSString *text = nil;
    id exception = ZNGuard([&] { text = [object description]; });
    if (exception || !text)
        text = ZNId_ToString(object);
    return KelPerlObjC_UTF8(text, length);
}

bool KelPerlObjC_IsException(id object) {
    return KelPerlObjC_IsKindOf(object, [NSException class]);
}
// What was raised may be anything, and an exception of a script's class
// may raise when asked for its name or reason: they are read under the
// guard, and an object that is no exception, or will not tell, is named
// by its class and address.
namespace {
const char *exceptionPart(id exception, bool name) {
    const char *text = nullptr;
    id raised = KelPerlObjC_IsException(exception) ? ZNGuard([&] {
        NSException *e = static_cast<NSException *>(exception);
        text = [[(name ? [e name] : [e reason]) description] UTF8String];
    })
                                                   : exception;
    if (raised)
        text = name ? object_getClassName(exception) : KelPerlObjC_IdText(exception);
    return text ? text : "";
}
} // namespace

bool KelPerlObjC_IsPerlException(id exception) {
    bool perl = false;
    if (KelPerlObjC_IsException(exception))
        ZNGuard([&] {
            NSString *name = [static_cast<NSException *>(exception) name];
            perl = name == ZNPerlException || [name isEqual:ZNPerlException];
        });
    return perl;
}
const char *KelPerlObjC_ExceptionName(id exception) { return exceptionPart(exception, true); }
const char *KelPerlObjC_ExceptionReason(id exception) { return exceptionPart(exception, false); }
void KelPerlObjC_AppendRaised(ZNDStr *err, id raised) {
    if (!err)
        return;
    if (!KelPerlObjC_IsPerlException(raised))
        ZNDStr_VAppend(err, KelPerlObjC_ExceptionName(raised), ": ", (char *)nullptr);
    ZNDStr_Append(err, KelPerlObjC_ExceptionReason(raised), -1);
}
id KelPerlObjC_NewPerlException(const char *text, size_t length, bool utf8) {
    return [NSException exceptionWithName:ZNPerlException
                                   reason:KelPerlObjC_String(text, length, utf8)
                                 userInfo:nil];
}
id KelPerlObjC_NewException(const char *name, const char *text, size_t length, bool utf8) {
    return [NSException exceptionWithName:[NSString stringWithUTF8String:name]
                                   reason:KelPerlObjC_String(text, length, utf8)
                                 userInfo:nil];
}

id KelPerlObjC_ValueWithSV(void *sv) {
    return [ZNPerlSV valueWithPerlSValue:static_cast<struct sv *>(sv)];
}
void *KelPerlObjC_ValueSV(id value) { return [static_cast<ZNPerlSV *>(value) perlSValue]; }
bool KelPerlObjC_IsForeignValue(id value) {
    auto *held = static_cast<ZNPerlSV *>(value);
    return [held perlSValue] && ![held _belongsToInterp:KelPerlSV_RunningInterp()];
}

id KelPerlObjC_Guard(void (*function)(void *), void *context) {
    return ZNException_Guard(function, context);
}

char *KelPerlObjC_ZoneCopy(const char *text, size_t length) {
    char *copy =
        static_cast<char *>(NSZoneMalloc(static_cast<NSZone *>(ZNZone_Runtime), length + 1));
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void KelPerlObjC_InitClasses(void) {
    [ZNPerlSV class];
    [ZNKelPerlInterp class];
}

id KelPerlObjC_AttachInterp(void *perlInterpreter) {
    auto *interp = static_cast<struct interpreter *>(perlInterpreter);
    id found = [ZNKelPerlInterp findObjectForPerlInterpreter:interp];
    if (found)
        return found;
    if (id starting = KelPerlObjC_PendingInterp(perlInterpreter))
        return starting;
    // The object stands for the running interpreter for the rest of the process.
    id made = [[ZNKelPerlInterp alloc] initForPerlInterpreter:interp];
    if (made && ![ZNKelPerlInterp defaultInterp])
        [ZNKelPerlInterp setDefaultInterp:made];
    return made;
}

extern "C" {
ZN_EXPORT id ZNPerlException = @"ZNPerlException";
}
