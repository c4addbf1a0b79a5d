// C data the Perl C data tests reach by symbol: a global structure, an int,
// a function taking a structure, and a class whose instance variables a
// handle shows as a structure.
#import <Foundation/Foundation.h>

struct KelPerlFixturePair {
    short small;
    long big;
};

struct KelPerlFixtureRecord {
    int count;
    double weight;
    char tag[8];
    struct KelPerlFixturePair pair;
    int *cursor;
};

int KelPerlFixture_Counter = 42;
struct KelPerlFixtureRecord KelPerlFixture_Record = {
    7, 2.5, "abc", {3, 1L << 40}, &KelPerlFixture_Counter};

long KelPerlFixture_RecordSum(struct KelPerlFixtureRecord record) {
    return record.count + (long)record.weight + record.pair.small + record.pair.big;
}

@interface KelPerlFixtureIvars : NSObject {
  @public
    int _count;
    double _weight;
}
@end

@implementation KelPerlFixtureIvars
- (id)init {
    if ((self = [super init])) {
        _count = 11;
        _weight = 0.5;
    }
    return self;
}
- (int)count {
    return _count;
}
@end
