/*
 * The locator's own copy of the core's configuration lookup: the settings
 * dictionary, dollar expansion, framework path and information property
 * list.  TclNest does not link the core, so these are private to it.
 */
#ifndef TCLNEST_ZNTCLNESTCONFIG_H
#define TCLNEST_ZNTCLNESTCONFIG_H

#import <Foundation/Foundation.h>

/* Environment entries over the library-root entry "VARNEL_LIBRARY"; built once. */
NSMutableDictionary *TclNestConfig_VarTable(void);
/* The settings entry VARNEL_LIBRARY, tilde expanded, or nil. */
NSString *TclNestConfig_VarnelLibrary(void);
/* Directory of `name` under the library root, else of the bundle holding `cls`, or nil. */
NSString *TclNestConfig_LibraryPath(NSString *name, Class cls);
/* "<dir>/Resources/<name>-linux.plist", else "-gnustep.plist", parsed; nil when neither. */
id TclNestConfig_Plist(NSString *directory, NSString *name);
/* $NAME and ${NAME} replaced from `table`; unknown names vanish. */
NSMutableString *TclNestConfig_Expand(NSString *string, NSDictionary *table);

#endif
