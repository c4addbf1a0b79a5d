// The nib of an application brought up by a script or a host: the scripting
// bridges reach the integration by name and send -loadScriptNibNamed:
// instead of loading nibs each in its own way.
#include "KelAppKitPrivate.h"

namespace {
bool loadFrom(NSBundle *bundle, NSString *name, id application) {
    NSString *types[] = {@"gorm", @"xib", @"nib"};
    for (NSString *type : types)
        if (NSString *path = [bundle pathForResource:name ofType:type]) {
            NSDictionary *table = [NSDictionary dictionaryWithObject:application forKey:@"NSOwner"];
            return [NSBundle loadNibFile:path externalNameTable:table withZone:[application zone]];
        }
    return false;
}

// The program's own copy of the nib (its main bundle), which overrides the
// system's; else the platform's lookup from the bundle of the application's
// class, then the main bundle; else the framework's own (its default
// "ZNApplication", for a script's application class as for ZNApplication).
bool loadNamed(NSString *name, id application) {
    NSBundle *main = [NSBundle mainBundle];
    if (loadFrom(main, name, application) || [NSBundle loadNibNamed:name owner:application])
        return true;
    NSBundle *framework = [NSBundle bundleForClass:[ZNKelAppKit class]];
    return framework != main && loadFrom(framework, name, application);
}
} // namespace

bool KelAppKit_LoadApplicationNib(NSString *nibName, id application) {
    NSString *specific = [NSString stringWithFormat:@"%s_%@", ZNKelSys_OSName(), nibName];
    return loadNamed(specific, application) || loadNamed(nibName, application);
}

@implementation NSApplication (ZNNibLoading)
- (BOOL)loadScriptNibNamed:(NSString *)nib {
    if (!nib)
        return NO;
    if ([nib rangeOfString:@"."].location != NSNotFound ||
        [nib rangeOfString:@"/"].location != NSNotFound) {
        NSDictionary *table = [NSDictionary dictionaryWithObject:self forKey:@"NSOwner"];
        if ([NSBundle loadNibFile:nib externalNameTable:table withZone:[self zone]])
            return YES;
    }
    return KelAppKit_LoadApplicationNib(nib, self);
}
@end
