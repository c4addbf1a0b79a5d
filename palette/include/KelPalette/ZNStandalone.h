/*
 * "Save Standalone...": the active interface document saved as a
 * ready-to-run application made from the palette's application template.
 */
#ifndef KELPALETTE_ZNSTANDALONE_H
#define KELPALETTE_ZNSTANDALONE_H

#ifdef __OBJC__
#import <AppKit/NSApplication.h>

/* The default a test sets to answer the save panel with a path; an empty
 * string answers "cancelled". */
extern NSString *const KelPaletteStandalonePathDefault;

/* The path of the application to make, from a save panel for "app"
 * packages (or the default above), or nil when cancelled. */
NSString *KelPalette_ChooseStandalonePath(void);

@interface NSApplication (ZNStandalone)
/* Copies the template to the chosen path, names its executable, icon and
 * main interface after the application, and saves the active document
 * there as its main interface; alerts tell why it stopped. */
- (void)saveAsStandaloneApp:(id)sender;
@end
#endif

#endif
