// KelMeddle.bundle: what a host loads through its user bundles.  Its
// library links the add-in framework, whose category then loads with it.
#import <Foundation/Foundation.h>

extern "C" const double KelMeddleVersionNumber;

@interface KelMeddleLoader : NSObject
@end

@implementation KelMeddleLoader
// The reference keeps the framework linked (--as-needed).
+ (double)addInVersion {
    return KelMeddleVersionNumber;
}
@end
