// ZNPerlSV: one Perl value held as an object (it keeps one reference).
#import <KelCore/ZNValue.h>

struct sv;

@interface ZNPerlSV : ZNInterpValue {
    struct sv *_sv;
    void *_interp; // the interpreter the value belongs to
}
// Takes one reference to the value; NULL makes a new undefined value.
- (id)initWithPerlSValue:(struct sv *)value;
+ (id)valueWithPerlSValue:(struct sv *)value;
- (struct sv *)perlSValue;
@end
