// Classes the class-object tests construct from Python, and a script-method
// frame pushed around a callback, as a running script method has one.
#import <Foundation/Foundation.h>

#include <KelCore/Bridge/ZNMethodContext.h>

#include <pthread.h>

@interface KelPyCtorFixture : NSObject {
  @public
    int value;
    id text;
}
@end

@implementation KelPyCtorFixture
- (id)initWithValue:(int)v {
    if ((self = [super init]))
        value = v;
    return self;
}
- (id)initWithValue:(int)v text:(id)t {
    if ((self = [self initWithValue:v]))
        text = [t retain];
    return self;
}
+ (id)fixtureWithValue:(int)v text:(id)t {
    return [[[self alloc] initWithValue:v text:t] autorelease];
}
// Not of the new family, whatever its first letters: autoreleased.
+ (id)newsWithValue:(int)v {
    return [[[self alloc] initWithValue:v] autorelease];
}
// A faulty init: gives up the reference alloc returned, then returns self.
- (id)initReleasingSelf {
    [self release];
    return self;
}
- (int)value {
    return value;
}
- (id)text {
    return text;
}
- (void)dealloc {
    [text release];
    [super dealloc];
}
@end

extern "C" void KelPyFixture_InMethodFrame(void *receiver, const char *className, int depth,
                                           void (*body)(void)) {
    ZNMethodContext frame(ZNThread_State(), static_cast<id>(receiver), objc_lookUpClass(className),
                          depth);
    body();
}

// The runtime's lookup of a class name on a thread of its own, while the
// caller waits.
extern "C" void *KelPyFixture_LookUpClassOnThread(const char *name) {
    struct Work {
        const char *name;
        void *found;
    } work = {name, nullptr};
    pthread_t thread;
    if (pthread_create(
            &thread, nullptr,
            [](void *argument) -> void * {
                Work *w = static_cast<Work *>(argument);
                w->found = reinterpret_cast<void *>(objc_getClass(w->name));
                return nullptr;
            },
            &work) != 0)
        return nullptr;
    pthread_join(thread, nullptr);
    return work.found;
}
