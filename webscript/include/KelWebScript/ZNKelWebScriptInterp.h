/*
 * WebScript as a language of the core: the interpreter class that the core
 * finds by the language name "WebScript".  Values are plain objects
 * (ZNObjCObject); parsing and evaluation belong to MultiScript.framework,
 * loaded by name on first use.  There is one interpreter per process.
 */
#ifndef KELWEBSCRIPT_ZNKELWEBSCRIPTINTERP_H
#define KELWEBSCRIPT_ZNKELWEBSCRIPTINTERP_H

#import <KelCore/ZNInterp.h>

@class NSMutableArray;

@interface ZNKelWebScriptInterp : ZNInterp {
    id _topScope;             /* the framework's global scope; nil: dead */
    NSMutableArray *_libPath; /* directories of class files, in search order */
    unsigned int _flags;      /* reserved */
    void *_reserved;
}
+ (id)defaultInterp;
+ (void)setDefaultInterp:(id)interp;
/* YES while +getDefaultInterp makes the interpreter. */
+ (BOOL)_isStartingDefaultInterp;
- (NSString *)shortDescription;
- (void)linkVariableName:(NSString *)name typeEncoding:(const char *)type address:(void *)address;
- (void)unlinkVariableName:(NSString *)name;
- (void)undeclareVariableNamed:(NSString *)name inScope:(id)scope;
- (void)_addInterp;
- (void)_removeInterp;
@end

/* The framework's classes, looked up once it is loaded. */
@interface ZNKelWebScriptInterp (WebScriptClasses)
/* Loads MultiScript.framework (beside the core's framework, under the
   library root, or in GNUstep's Local Frameworks); raises
   "Could not load %@" with the last path tried. */
+ (void)loadMultiScript;
+ (Class)classWebScript;
+ (Class)classNMSType;
+ (Class)classNMSDebugger;
+ (Class)classNMSStatements;
+ (Class)classWOExpressionStatement;
+ (Class)classNMSScriptedObject;
+ (Class)classWOModule;
+ (Class)classNMSScope;
+ (Class)classWOCategory;
@end

/* Mixed source: statements, classes and categories, each evaluated by its
   own entry of the framework. */
@interface ZNKelWebScriptInterp (MixedSource)
/* The value of the last segment, or nil. */
- (id)_evaluateMixedString:(NSString *)text inScope:(id)scope;
/* The value of a last expression statement, or nil. */
- (id)_evaluateSimpleString:(NSString *)text inScope:(id)scope;
/* The class defined. */
- (id)_evaluateClassString:(NSString *)text;
/* Installs the methods; nil. */
- (id)_evaluateCategoryString:(NSString *)text;
@end

/* Namespaces are variables of framework scopes that hold scopes. */
@interface ZNKelWebScriptInterp (Namespace)
- (id)_getWebScriptScope:(id)scope;
@end

@interface ZNKelWebScriptInterp (LoadClass)
/* The class that "<name>.wos" in the first library directory holding it
   defines, or Nil; only identifier names, never while a load runs. */
- (Class)loadClassName:(NSString *)name;
@end

#endif
