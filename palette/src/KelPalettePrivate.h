// Shared by the palette's sources.
#pragma once

#import <KelPalette/KelPalette.h>

// Whether the event being handled holds the Alternate (Option) modifier.
BOOL KelPalette_AlternateDown(void);

// Whether a name stays one entry of its folder: not empty, no '/', not "."
// or "..", no control characters or NUL, at most 200 bytes of UTF-8.
bool KelPalette_IsPlainName(NSString *name);

// The document the editor is editing, or nil.
id KelPalette_ActiveDocument(void);

// The default that names a script the palette runs once the editor started
// (tests drive the editor from inside with it).
extern NSString *const KelPaletteStartScriptDefault;

// Answers the editor's questions for NSObject and custom objects, once.
void KelPalette_InstallEditorNames(void);

@interface KelPalette (Page)
// The page: a window whose content view holds a cover view per object;
// fills the object and cover outlets.
- (NSWindow *)_buildPage;
@end
