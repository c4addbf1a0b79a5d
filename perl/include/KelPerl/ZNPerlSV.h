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
// Whether the value is one of that Perl interpreter's.
- (BOOL)_belongsToInterp:(void *)interp;
- (int)refCount;
- (BOOL)isMortal;
- (int)perlType;
- (BOOL)isReadOnly;
- (void)setReadOnly:(BOOL)flag;
// Change the held value in place (every holder sees it).
- (void)_setPerlSValue:(struct sv *)value;
- (void)_setStringValue:(NSString *)text;
- (void)_setIntValue:(int)value;
- (void)_setDoubleValue:(double)value;
- (void)_reset;
- (void)refCountInc;
- (void)refCountDec;
// Calls the held code in the default Perl interpreter (list context).
- (id)callWithArgs:(NSArray *)arguments;
@end
