// The nib a script names when it brings up an application: the scripting
// bridges reach the integration by name and send this instead of loading
// nibs each in its own way.
#include "KelAppKitPrivate.h"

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
    NSString *specific = [NSString stringWithFormat:@"%s_%@", ZNKelSys_OSName(), nib];
    return [NSBundle loadNibNamed:specific owner:self] || [NSBundle loadNibNamed:nib owner:self];
}
@end
