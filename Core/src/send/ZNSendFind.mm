// Method lookup for sends: by class, by definition index, and the
// descriptions of messages a class forwards.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "ZNRuntimeMethods.h"
#include "methods/ZNMethodPrivate.h"
#include "send/ZNSendCachePrivate.h"

#include <string.h>

#include <string>

namespace {

bool inChain(Class cls, Class wanted) {
    for (; cls; cls = class_getSuperclass(cls))
        if (cls == wanted)
            return true;
    return false;
}

ZNMethodDesc *fill(ZNMethodDesc *buffer, Method m) {
    buffer->selector = method_getName(m);
    buffer->types = method_getTypeEncoding(m);
    buffer->imp = method_getImplementation(m);
    buffer->synthesized = 0;
    return buffer;
}

// With a record wanted: `owner` (the class of the chain whose lists hold
// the entry) becomes *cls, its newest record the record and that record's
// list index the definition index, read in one hold of the method lock
// (another thread may free the record), and *generation the records'
// generation they were read in.
void ownerAndRecord(Class owner, SEL selector, Class *cls, int *index, ZNMethodRecord **outRecord,
                    unsigned long *generation) {
    if (!outRecord)
        return;
    if (owner)
        *cls = owner;
    *outRecord = nullptr;
    if (index)
        *index = 0;
    if (!ZNMethod_ClassHasRecords(*cls))
        return;
    ZNMethodLockGuard guard;
    *generation = ZNMethod_RecordsGeneration();
    *outRecord = ZNMethod_Record(*cls, selector, 0);
    if (index && *outRecord)
        *index = ZNMethod_ListIndex(*outRecord);
}

void appendDoesNotRespond(ZNDStr *err, id receiver, const char *name) {
    ZNId_AppendName(receiver, err);
    ZNDStr_VAppend(err, " does not respond to ", name, (char *)nullptr);
}

// The exception's name and reason; the exception may be the script's, so
// what it answers is read under the guard.
void appendException(ZNDStr *err, const char *where, id exception) {
    ZNDStr_VAppend(err, " (exception in ", where, " ", (char *)nullptr);
    std::string text = std::string("?: ") + ZNId_Name(exception);
    if (ZNId_IsKindOf(exception, [NSException class])) {
        std::string shown;
        auto part = [](id value) {
            const char *utf8 = [[value description] UTF8String];
            return std::string(utf8 ? utf8 : "");
        };
        if (!ZNGuard([&] {
                shown = part([(NSException *)exception name]) + ": " +
                        part([(NSException *)exception reason]);
            }))
            text = shown;
    }
    ZNDStr_VAppend(err, text.c_str(), ")", (char *)nullptr);
}

// The return and argument types of a signature, one type each; false
// when it answers a type that is not one.
bool typesOf(NSMethodSignature *signature, std::string *types) {
    auto add = [&](const char *t) {
        const char *end = t && *t ? ZNType_Skip(t) : nullptr;
        if (!end || end == t)
            return false;
        types->append(t, (size_t)(end - t));
        return true;
    };
    if (!add([signature methodReturnType]))
        return false;
    NSUInteger count = [signature numberOfArguments];
    for (NSUInteger i = 0; i < count; i++)
        if (!add([signature getArgumentTypeAtIndex:i]))
            return false;
    return true;
}

// A description of a forwarded message; its types live for the process.
ZNMethodDesc *synthesize(ZNMethodDesc *buffer, SEL selector, const char *types, ZNDStr *err) {
    const char *signature = ZNSig_FromPrototype(types, err);
    if (!signature)
        return nullptr;
    buffer->selector = selector;
    buffer->types = signature;
    buffer->imp = nullptr;
    buffer->synthesized = 1;
    return buffer;
}

// The receiver's class implements no method for the selector: ask the
// receiver how it would take the message.  Without a selector (the name has
// none) the class was found to answer as NSObject does: not at all.
ZNMethodDesc *forwarded(id receiver, Class cls, SEL selector, const char *name,
                        ZNMethodDesc *buffer, ZNDStr *err) {
    if (class_getInstanceMethod(cls, @selector(methodSignatureForSelector:))) {
        // The receiver may be the script's, and so may what it answers:
        // every message to either runs under the guard.
        id answer = nil;
        id exception = selector ? ZNGuard([&] {
            answer = [(NSObject *)receiver methodSignatureForSelector:selector];
        })
                                : nil;
        bool isSignature = !exception && ZNId_IsKindOf(answer, [NSMethodSignature class]);
        std::string types;
        bool typed = false;
        id unread = isSignature
                        ? ZNGuard([&] { typed = typesOf((NSMethodSignature *)answer, &types); })
                        : nil;
        if (isSignature && !unread && typed)
            return synthesize(buffer, selector, types.c_str(), err);
        appendDoesNotRespond(err, receiver, name);
        if (exception)
            appendException(err, "-methodSignatureForSelector:", exception);
        else if (unread)
            appendException(err, "the signature's types:", unread);
        else if (isSignature)
            ZNDStr_Append(err, " (-methodSignatureForSelector: answered a signature without types)",
                          -1);
        else if (answer)
            ZNDStr_VAppend(err, " (-methodSignatureForSelector: answered an object of class ",
                           ZNClass_ShownName(object_getClass(answer)), ", not a method signature)",
                           (char *)nullptr);
        else
            ZNDStr_VAppend(err, " (no method signature for ",
                           ZNMethod_DescribeNamed(cls, name).c_str(), ")", (char *)nullptr);
        return nullptr;
    }
    if (class_getInstanceMethod(cls, @selector(respondsToSelector:))) {
        BOOL responds = NO;
        id exception =
            selector
                ? ZNGuard([&] { responds = [(NSObject *)receiver respondsToSelector:selector]; })
                : nil;
        if (exception || !responds) {
            appendDoesNotRespond(err, receiver, name);
            if (exception)
                appendException(err, "-respondsToSelector:", exception);
            return nullptr;
        }
        struct objc_method_description *description = nullptr;
        SEL describe = sel_registerName("descriptionForMethod:");
        if (class_getInstanceMethod(cls, describe)) {
            typedef struct objc_method_description *(*DescribeImp)(id, SEL, SEL);
            DescribeImp imp = (DescribeImp)objc_msg_lookup(receiver, describe);
            id raised = ZNGuard([&] { description = imp(receiver, describe, selector); });
            if (raised)
                description = nullptr;
        }
        if (description && description->types)
            return synthesize(buffer, selector, description->types, err);
        appendDoesNotRespond(err, receiver, name);
        ZNDStr_Append(err, " (method description is not known)", -1);
        return nullptr;
    }
    appendDoesNotRespond(err, receiver, name);
    ZNDStr_Append(err, " (not even to respondsToSelector:)", -1);
    return nullptr;
}

void appendMissing(ZNDStr *err, Class cls, const char *name) {
    ZNDStr_Appendf(err, "method %s[%s %s] does not exist",
                   cls && class_isMetaClass(cls) ? "+" : "-", ZNClass_ShownName(cls), name);
}

// Whether a class answers messages it has no method for other than as
// NSObject does: forwarding or method resolution of its own.
bool takesUnknownMessages(Class cls, bool forwards) {
    static Class root = objc_getClass("NSObject");
    auto differs = [](Class c, Class base, SEL sel) {
        Method own = class_getInstanceMethod(c, sel);
        Method usual = class_getInstanceMethod(base, sel);
        return !own || !usual || method_getImplementation(own) != method_getImplementation(usual);
    };
    bool meta = class_isMetaClass(cls);
    Class resolver = meta ? cls : object_getClass((id)cls);
    SEL resolve = meta ? @selector(resolveClassMethod:) : @selector(resolveInstanceMethod:);
    if (!root || differs(resolver, object_getClass((id)root), resolve))
        return true;
    return forwards && differs(cls, meta ? object_getClass((id)root) : root,
                               @selector(methodSignatureForSelector:));
}

// The lookup of ZNSend_FindMethod; a null selector stands for a name
// without one, which no method can have.  A null name is the selector's
// (asked of the runtime, which takes its lock for it, only for a message).
ZNMethodDesc *findMethod(id receiver, Class *cls, SEL selector, const char *name, int *index,
                         ZNMethodDesc *buffer, ZNMethodRecord **outRecord, ZNDStr *err) {
    if (outRecord)
        *outRecord = nullptr;
    if ((!name && !selector) || !buffer) {
        ZNDStr_Append(err, name || selector ? "no method description buffer" : "no selector", -1);
        return nullptr;
    }
    auto named = [&] { return name ? name : sel_getName(selector); };
    Class start = cls ? *cls : Nil;
    if (start) {
        if (receiver && !inChain(object_getClass(receiver), start)) {
            ZNId_AppendName(receiver, err);
            ZNDStr_Append(err, " is not a kind of ", -1);
            ZNId_AppendName((id)start, err);
            return nullptr;
        }
        if (index && *index != 0) {
            ZNAssert(outRecord != nullptr);
            int n = *index;
            if (n < 0) {
                n += ZNRt_MethodListCount(start);
                if (n < 0)
                    n = 0;
                *index = n;
            }
            ZNMethodRecord *record = nullptr;
            // The record and its list index in one hold: another thread may free it.
            ZNMethodLockGuard guard;
            if (Method m = selector ? ZNMethod_FindNth(start, selector, n, &record) : nullptr) {
                *index = record ? ZNMethod_ListIndex(record) : ZNMethod_Locate(start, m, nullptr);
                if (outRecord)
                    *outRecord = record;
                return fill(buffer, m);
            }
            Class superclass = class_getSuperclass(start);
            if (!superclass) {
                ZNDStr_Appendf(err, "no method %s[%s/%d %s]", class_isMetaClass(start) ? "+" : "-",
                               ZNClass_ShownName(start), -n, named());
                return nullptr;
            }
            start = *cls = superclass;
        }
        Class owner = Nil;
        Method m = selector ? ZNMethodIndex_Find(start, selector, &owner) : nullptr;
        if (!m) {
            appendMissing(err, start, named());
            return nullptr;
        }
        unsigned long generation = 0;
        ownerAndRecord(owner, selector, cls, index, outRecord, &generation);
        return fill(buffer, m);
    }

    Class own = receiver ? object_getClass(receiver) : Nil;
    if (cls)
        *cls = own;
    // A script method's record is looked up again on each of its sends:
    // the send cache remembers it.
    if (outRecord && own && selector &&
        znsend::cachedRecord(receiver, own, selector, buffer, cls, index, outRecord))
        return buffer;
    Class owner = Nil;
    if (Method m = own && selector ? ZNMethodIndex_Find(own, selector, &owner) : nullptr) {
        Class found = own;
        unsigned long generation = 0;
        ownerAndRecord(owner, selector, &found, index, outRecord, &generation);
        if (cls)
            *cls = found;
        fill(buffer, m);
        if (outRecord && *outRecord)
            znsend::rememberRecord(receiver, selector, buffer, found, *outRecord, generation);
        return buffer;
    }
    if (!receiver) {
        appendMissing(err, Nil, named());
        return nullptr;
    }
    return forwarded(receiver, own, selector, named(), buffer, err);
}

} // namespace

extern "C" ZNMethodDesc *ZNSend_FindMethod(id receiver, Class *cls, SEL selector, int *index,
                                           ZNMethodDesc *buffer, ZNMethodRecord **outRecord,
                                           ZNDStr *err) {
    return findMethod(receiver, cls, selector, nullptr, index, buffer, outRecord, err);
}

extern "C" ZNMethodDesc *ZNSend_FindMethodNamed(id receiver, Class *cls, const char *name,
                                                SEL *outSel, int *index, ZNMethodDesc *buffer,
                                                ZNMethodRecord **outRecord, ZNDStr *err) {
    SEL selector = ZNSel_Known(name);
    if (!selector && name) {
        Class start = cls && *cls ? *cls : receiver ? object_getClass(receiver) : Nil;
        if (start && takesUnknownMessages(start, !(cls && *cls)))
            selector = sel_registerName(name);
    }
    if (outSel)
        *outSel = selector;
    return findMethod(receiver, cls, selector, name, index, buffer, outRecord, err);
}
