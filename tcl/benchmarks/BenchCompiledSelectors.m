// A compiled class with 1,000 methods m000 ... m999, all answering 1: the
// benchmarks' many selectors of one compiled class; and four subclasses
// that add none, whose 4,000 pairs of class and selector are more than a
// thread's method cache holds.
#import <Foundation/NSObject.h>

@interface BenchCompiledSelectors : NSObject
@end
@interface BenchCompiledSelectors1 : BenchCompiledSelectors
@end
@interface BenchCompiledSelectors2 : BenchCompiledSelectors
@end
@interface BenchCompiledSelectors3 : BenchCompiledSelectors
@end
@interface BenchCompiledSelectors4 : BenchCompiledSelectors
@end

#define KEL_BENCH_M(n)                                                                             \
    -(int)m##n {                                                                                   \
        return 1;                                                                                  \
    }
#define KEL_BENCH_M10(n)                                                                           \
    KEL_BENCH_M(n##0)                                                                              \
    KEL_BENCH_M(n##1)                                                                              \
    KEL_BENCH_M(n##2)                                                                              \
    KEL_BENCH_M(n##3)                                                                              \
    KEL_BENCH_M(n##4)                                                                              \
    KEL_BENCH_M(n##5)                                                                              \
    KEL_BENCH_M(n##6)                                                                              \
    KEL_BENCH_M(n##7)                                                                              \
    KEL_BENCH_M(n##8)                                                                              \
    KEL_BENCH_M(n##9)
#define KEL_BENCH_M100(n)                                                                          \
    KEL_BENCH_M10(n##0)                                                                            \
    KEL_BENCH_M10(n##1)                                                                            \
    KEL_BENCH_M10(n##2)                                                                            \
    KEL_BENCH_M10(n##3)                                                                            \
    KEL_BENCH_M10(n##4)                                                                            \
    KEL_BENCH_M10(n##5)                                                                            \
    KEL_BENCH_M10(n##6)                                                                            \
    KEL_BENCH_M10(n##7)                                                                            \
    KEL_BENCH_M10(n##8)                                                                            \
    KEL_BENCH_M10(n##9)

@implementation BenchCompiledSelectors
KEL_BENCH_M100(0)
KEL_BENCH_M100(1)
KEL_BENCH_M100(2)
KEL_BENCH_M100(3)
KEL_BENCH_M100(4)
KEL_BENCH_M100(5)
KEL_BENCH_M100(6)
KEL_BENCH_M100(7)
KEL_BENCH_M100(8)
KEL_BENCH_M100(9)
@end
@implementation BenchCompiledSelectors1
@end
@implementation BenchCompiledSelectors2
@end
@implementation BenchCompiledSelectors3
@end
@implementation BenchCompiledSelectors4
@end
