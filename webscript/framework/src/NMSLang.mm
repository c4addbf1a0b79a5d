// The "WebScript" language table: values are objects, converted as the
// core's Objective-C table converts them; method bodies run through the
// core's one incoming dispatch.
#include "NMSEval.h"
#include "NMSLock.h"

#include <KelCore/KelCore.h>

#include <objc/runtime.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace nms {
namespace {

struct Body {
    std::shared_ptr<Program> program;
    Node *body;
    std::vector<NSString *> arguments; // retained
    std::atomic<int> uses{0};
    ~Body() {
        for (NSString *name : arguments)
            [name release];
    }
};

void *retainBody(void *handle) {
    static_cast<Body *>(handle)->uses++;
    return handle;
}

void releaseBody(void *handle) {
    Body *body = static_cast<Body *>(handle);
    if (--body->uses <= 0)
        delete body;
}

bool isDisposal(SEL selector) {
    static SEL release = sel_registerName("release"), dealloc = sel_registerName("dealloc");
    return sel_isEqual(selector, release) || sel_isEqual(selector, dealloc);
}

// The call's own words: the exception its body raised, and the pool it
// brings.
enum { kRaised, kPool };

// Under the method registry's lock: the call keeps its body, which the
// method's removal on another thread may otherwise free while it runs.
int takeBody(ZNIncomingCall *call, void *handle) {
    call->body = retainBody(handle);
    return 0;
}

// Word A is the call itself (set by prepare), word B the body.
int prepareCall(ZNIncomingCall *call) {
    call->name = call;
    // A thread started on a WebScript method may have no autorelease pool:
    // the call brings its own.  It goes when the call returns; a call that
    // raises leaves it to the thread, as the exception lives in it.
    if (![NSAutoreleasePool currentPool])
        call->words[kPool] = [NSAutoreleasePool new];
    return 0;
}

// Whether the method returns an object, which outlives the call's pool.
bool returnsObject(Method method) {
    const char *type = method ? method_getTypeEncoding(method) : nullptr;
    while (type && *type && strchr("rnNoORV", *type))
        type++;
    return type && (*type == '@' || *type == '#');
}

int runBody(void *wordA, void *wordB, ZNDStr *err, int count, void **valueSlots,
            void **resultSlot) {
    ZNIncomingCall *call = static_cast<ZNIncomingCall *>(wordA);
    Body *body = static_cast<Body *>(wordB);
    id result = nil;
    Locked hold;
    id raised = ZNGuard([&] {
        NMSScope *scope = [[[NMSScope alloc]
            initWithParentScope:[[WebScript webScript] theGlobalScope]] autorelease];
        for (size_t i = 0; i < body->arguments.size() && (int)i + 2 < count; i++)
            [scope declareKey:body->arguments[i]
                         type:nil
                 initialValue:*static_cast<id *>(valueSlots[i + 2])];
        Frame frame{scope};
        frame.self = call->receiver;
        frame.definingClass = call->definingClass;
        frame.program = &body->program;
        execute(body->body, frame, &result);
    });
    if (raised && isDisposal(call->selector)) {
        // Whoever releases cannot expect this to raise (a pool emptying,
        // a collection freeing its members): reported, not passed on.
        ZNLang_Warning(language(), "-%s of %s raised %s: %s", sel_getName(call->selector),
                       object_getClassName(call->receiver),
                       [[[raised name] description] UTF8String],
                       [[[raised reason] description] UTF8String]);
        raised = nil;
    }
    if (raised) {
        call->words[kRaised] = [raised retain];
        ZNDStr_Append(err, [[raised description] UTF8String], -1);
        return 1;
    }
    *resultSlot = result;
    return 0;
}

// The body's own exception passes out unchanged.
id callException(ZNIncomingCall *call, id) {
    id raised = static_cast<id>(call->words[kRaised]);
    call->words[kRaised] = nullptr;
    return [raised autorelease];
}

void releaseCall(ZNIncomingCall *call, int failed) {
    [static_cast<id>(call->words[kRaised]) release];
    call->words[kRaised] = nullptr;
    if (void *body = call->body) {
        call->body = nullptr;
        releaseBody(body);
    }
    auto *pool = static_cast<NSAutoreleasePool *>(call->words[kPool]);
    call->words[kPool] = nullptr;
    if (!pool || failed)
        return;
    // The caller has no pool either: it gets the result as compiled code
    // would give it.
    id result = returnsObject(call->method) ? static_cast<id>(call->result) : nil;
    [result retain];
    [pool release];
    [result autorelease];
}

const ZNDispatchTable kDispatch = {ZNDISPATCH_HEADER, takeBody,      prepareCall,
                                   runBody,           callException, releaseCall};

ZNLang *createLanguage() {
    KelCore_Init();
    ZNLang *lang = ZNLang_New("WebScript", ZNLang_Converters(ZNLang_ObjC));
    if (!lang)
        return nullptr; // refused, with the core's warning
    ZNLang_SetDispatch(lang, &kDispatch);
    lang->retainMethod = retainBody;
    lang->releaseMethod = releaseBody;
    ZNClass_InitCacheKludge();
    return lang;
}

} // namespace

ZNLang *language(void) {
    static ZNLang *lang = createLanguage();
    return lang;
}

void *newBody(const std::shared_ptr<Program> &program, Node *node, const char *argumentNames) {
    Body *body = new Body;
    body->program = program;
    body->body = node;
    std::string names = argumentNames ? argumentNames : "";
    size_t at = 0;
    while (at < names.size()) {
        size_t blank = names.find(' ', at);
        if (blank == std::string::npos)
            blank = names.size();
        if (blank > at)
            body->arguments.push_back(
                [[NSString alloc] initWithUTF8String:names.substr(at, blank - at).c_str()]);
        at = blank + 1;
    }
    return body;
}

void dropBody(void *handle) {
    Body *body = static_cast<Body *>(handle);
    if (body->uses <= 0)
        delete body;
}

} // namespace nms
