// C globals, a C function and a class with instance variables for the C
// data tests (reached by symbol through the C-function registry).
#import <Foundation/Foundation.h>

int KelPyFixture_Counter = 7;
double KelPyFixture_Ratio = 0.5;
struct KelPyFixturePair {
    int a;
    struct {
        int b;
        double c;
    } inner;
} KelPyFixture_Pair = {1, {2, 3.5}};
int KelPyFixture_Ints[3] = {10, 20, 30};
char KelPyFixture_Spare[8]; // declared with any type by the tests

int KelPyFixture_Sum3(int a, int b, int c) { return a + b + c; }

@interface KelPyFixtureIvars : NSObject {
  @public
    int count;
    double ratio;
}
@end

@implementation KelPyFixtureIvars
- (id)init {
    if ((self = [super init])) {
        count = 42;
        ratio = 1.25;
    }
    return self;
}
- (int)twice:(int)n {
    return n * 2;
}
@end
