// ZNPerlRuntime: the Perl library of a host that embeds Perl.
#import <Foundation/NSObject.h>

@interface ZNPerlRuntime : NSObject
// Makes the Perl library's symbols global, so that XS modules an embedded
// interpreter loads find them; the shared object, or nil when Perl's
// library is not loaded (perl itself holds the interpreter).
+ (id)perlRuntime;
@end
