// Cost of -class through the core's root-class category against
// object_getClass, on an ordinary object, on a per-object class the core
// made and on a string (a class cluster).
#include <benchmark/benchmark.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include <objc/runtime.h>

// The same work as a message without the core's checks: the cost of any send.
@interface NSObject (ClassBenchBaseline)
- (Class)benchPlainClass;
@end
@implementation NSObject (ClassBenchBaseline)
- (Class)benchPlainClass {
    return object_getClass(self);
}
@end

namespace {

id plainObject() {
    static id object = [[NSObject alloc] init];
    return object;
}

id perObject() {
    static id object = [] {
        KelCore_Init();
        ZNDStr err;
        ZNDStr_Init(&err);
        Class cls = ZNClass_Create([NSObject class], "@NSObject@0xbench", 0, &err);
        ZNDStr_Clear(&err);
        ZNClass_Register(cls);
        id made = [[NSObject alloc] init];
        object_setClass(made, cls);
        return made;
    }();
    return object;
}

id stringObject() {
    static id object = [[NSString alloc] initWithUTF8String:"bench"];
    return object;
}

template <id (*Make)()> void ClassMessage(benchmark::State &state) {
    NSObject *object = Make();
    for (auto _ : state)
        benchmark::DoNotOptimize([object class]);
}

template <id (*Make)()> void PlainMessage(benchmark::State &state) {
    NSObject *object = Make();
    for (auto _ : state)
        benchmark::DoNotOptimize([object benchPlainClass]);
}

template <id (*Make)()> void ObjectGetClass(benchmark::State &state) {
    id object = Make();
    for (auto _ : state) {
        benchmark::DoNotOptimize(object);
        benchmark::DoNotOptimize(object_getClass(object));
    }
}

BENCHMARK_TEMPLATE(ClassMessage, plainObject);
BENCHMARK_TEMPLATE(PlainMessage, plainObject);
BENCHMARK_TEMPLATE(ObjectGetClass, plainObject);
BENCHMARK_TEMPLATE(ClassMessage, perObject);
BENCHMARK_TEMPLATE(PlainMessage, perObject);
BENCHMARK_TEMPLATE(ObjectGetClass, perObject);
BENCHMARK_TEMPLATE(ClassMessage, stringObject);
BENCHMARK_TEMPLATE(PlainMessage, stringObject);
BENCHMARK_TEMPLATE(ObjectGetClass, stringObject);

} // namespace

BENCHMARK_MAIN();
