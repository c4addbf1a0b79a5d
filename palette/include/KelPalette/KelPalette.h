/*
 * The interface-editor palette: a Gorm palette bundle whose page holds the
 * system's nib objects (interpreter objects of each language, a symbol
 * table, window and editor interactors, a code object and an object well).
 * Loading it starts the AppKit integration inside the editor.  Nothing in the
 * system links it; Gorm loads it from its "UserPalettes" default.
 */
#ifndef KELPALETTE_KELPALETTE_H
#define KELPALETTE_KELPALETTE_H

#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS
ZN_EXPORT extern const double KelPaletteVersionNumber;
ZN_EXPORT extern const char KelPaletteVersionString[];
ZN_END_DECLS

#ifdef __OBJC__
#import <InterfaceBuilder/IBPalette.h>

@interface KelPalette : IBPalette {
    id symTabObject;
    id symTabCover;
    id owObject;
    id wiObject;
    id wiCover;
    id eiObject;
    id eiCover;
    id codeObject;
    id codeCover;
    id versionField;
    id pyInterpObject;
    id pyInterpCover;
    id tclInterpObject;
    id tclInterpCover;
    id perlInterpObject;
    id perlInterpCover;
    id objcInterpObject;
    id objcInterpCover;
    id javaScriptInterpObject;
    id javaScriptInterpCover;
    id wosInterpObject;
    id wosInterpCover;
    id asInterpObject;
    id asInterpCover;
}
/* The editor's start-up, sent once after the class was initialised. */
+ (void)_ibInit;
/* "<class> (<name>)": the object's class and its name in the active document. */
+ (NSString *)nameForObject:(id)object;
- (BOOL)shouldInstallPaletteWithPath:(NSString *)path;
@end

#endif

#endif
