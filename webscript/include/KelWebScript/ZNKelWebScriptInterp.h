/*
 * WebScript as a language of the core: the interpreter class that the core
 * finds by the language name "WebScript".  Values are plain objects
 * (ZNObjCObject); parsing and evaluation belong to MultiScript.framework,
 * loaded by name on first use.
 */
#ifndef KELWEBSCRIPT_ZNKELWEBSCRIPTINTERP_H
#define KELWEBSCRIPT_ZNKELWEBSCRIPTINTERP_H

#import <KelCore/ZNInterp.h>

@interface ZNKelWebScriptInterp : ZNInterp {
    id _topScope; /* the framework's global scope; nil: dead */
}
/* Loads MultiScript.framework; raises "Could not load %@" with the last path tried. */
+ (void)loadMultiScript;
/* The framework's language class (after loading it). */
+ (Class)classWebScript;
@end

#endif
