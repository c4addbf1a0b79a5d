/*
 * ZNInterp: the abstract interpreter.  One instance stands for one running
 * instance of a script language; one subclass per language implements
 * ZNInterpProtocol.  The class is also the registry of language classes and
 * the loader that finds a language's framework by the language's name.
 */
#ifndef KELCORE_ZNINTERP_H
#define KELCORE_ZNINTERP_H

#import <Foundation/NSObject.h>
#import <Foundation/NSRange.h>
#include <KelCore/ZNDefs.h>
#import <KelCore/ZNObject.h>

@class NSArray, NSDictionary, NSMutableDictionary, NSString, NSEnumerator;
@class ZNNamespace;
struct ZNLang;

ZN_BEGIN_DECLS

/* Language names and their default extensions (only the first four are available). */
ZN_EXPORT extern NSString *ZNLanguageTcl;
ZN_EXPORT extern NSString *ZNLanguageTclDefaultExtension;
ZN_EXPORT extern NSString *ZNLanguagePerl;
ZN_EXPORT extern NSString *ZNLanguagePerlDefaultExtension;
ZN_EXPORT extern NSString *ZNLanguagePython;
ZN_EXPORT extern NSString *ZNLanguagePythonDefaultExtension;
ZN_EXPORT extern NSString *ZNLanguageWebScript;
ZN_EXPORT extern NSString *ZNLanguageWebScriptDefaultExtension;
ZN_EXPORT extern NSString *ZNLanguageJava;
ZN_EXPORT extern NSString *ZNLanguageJavaDefaultExtension;
ZN_EXPORT extern NSString *ZNLanguageVisualBasic;
ZN_EXPORT extern NSString *ZNLanguageVisualBasicDefaultExtension;
ZN_EXPORT extern NSString *ZNLanguageJavaScript;
ZN_EXPORT extern NSString *ZNLanguageJavaScriptDefaultExtension;
ZN_EXPORT extern NSString *ZNLanguageObjC;
ZN_EXPORT extern NSString *ZNLanguageObjCDefaultExtension;
ZN_EXPORT extern NSString *ZNLanguageAppleScript;
ZN_EXPORT extern NSString *ZNLanguageAppleScriptDefaultExtension;

/* Scope arguments ("global", "local") and debugger arguments ("none", "interactor"). */
ZN_EXPORT extern NSString *ZNScopeGlobal;
ZN_EXPORT extern NSString *ZNScopeLocal;
ZN_EXPORT extern NSString *ZNDebugNone;
ZN_EXPORT extern NSString *ZNDebugInteractor;

/* Posted by the bridges, object the interpreter, when they create or remove one. */
ZN_EXPORT extern NSString *ZNInterpAddedNotification;
ZN_EXPORT extern NSString *ZNInterpRemovedNotification;

ZN_END_DECLS

/* Bits of ZNInterp's _iflags. */
enum {
    ZNInterpFlagDead = 1u << 0,
    ZNInterpFlagAllBundlePaths = 1u << 2,
    ZNInterpFlagStandardPaths = 1u << 3,
    ZNInterpFlagApplication = 1u << 4,
};

/*
 * What every language class implements.  Scopes are namespaces (or nil for
 * the top level); values are interpreter values (ZNValue.h).
 */
@protocol ZNInterpProtocol
- (id)evaluate:(NSString *)source
    interactor:(id)interactor
      debugger:(NSString *)debugger
         scope:(id)scope
    otherFlags:(unsigned int)flags;
- (id)evaluateFile:(NSString *)path
        interactor:(id)interactor
          debugger:(NSString *)debugger
             scope:(id)scope
        otherFlags:(unsigned int)flags;
- (id)getValueForVariableNamed:(NSString *)name inScope:(id)scope otherFlags:(unsigned int)flags;
- (void)setVariableNamed:(NSString *)name
                 inScope:(id)scope
                 toValue:(id)value
              otherFlags:(unsigned int)flags;
- (void)setLibPath:(NSArray *)directories;
- (void)addToLibPath:(NSString *)directory;
- (NSArray *)libPath;
- (id)valueForObject:(id)object flags:(unsigned int)flags;
- (id)objectForValue:(id)value flags:(unsigned int)flags;
- (NSString *)promptForInteractor:(id)interactor;
- (BOOL)isExpressionComplete:(NSString *)text;
- (BOOL)isDead;
- (id)currentScope;
- (NSString *)languageVersionName;
- (NSString *)languageName;
+ (Class)interpValueClass;
+ (BOOL)isExpressionComplete:(NSString *)text;
+ (id)getDefaultInterp;
@end

/*
 * Every interpreter conforms to ZNInterpProtocol (the class adopts it at
 * run time); the methods without a core default are the languages' own.
 */
@interface ZNInterp : ZNObject <NSCoding> {
    unsigned int _iflags;
    id _interactor;            /* not retained */
    NSMutableDictionary *_map; /* library directory -> bundle or the path itself */
}

/* Core defaults that language classes override. */
+ (NSString *)languageName;
+ (NSArray *)sourceFileTypes; /* the first is the extension of init scripts */
- (NSArray *)sourceFileTypes;
+ (BOOL)isMultiInterp;
- (BOOL)isMultiInterp;
+ (struct ZNLang *)_languageTable;
- (struct ZNLang *)_languageTable;
+ (NSString *)lookupObjectNameCommand:(NSString *)name;
- (NSString *)lookupObjectNameCommand:(NSString *)name;
/* Empty in the core; the AppKit integration replaces it. */
+ (void)initApplication;

/* Sets (YES) or clears the dead bit. */
- (void)_setIsDead:(BOOL)dead;

/*
 * nil for nil; the argument when it is already a value of the class's
 * value class; the value of nil for the shared nil object; else the value
 * of the argument's objectValueWithFlags: 0.
 */
- (id)coerceValue:(id)value;

/* The registry of language classes. */
+ (void)registerLanguageClass:(Class)cls;
+ (void)unregisterLanguageClass:(Class)cls;
/* By language name, also with "Kel" before it. */
+ (Class)getClassForLanguage:(const char *)name;
+ (Class)getClassForLanguageName:(NSString *)name;
/* New dictionary language name -> registered class. */
+ (NSMutableDictionary *)allLoadedLanguages;
+ (NSString *)interpClassNameForLanguageName:(NSString *)name;
@end

@interface ZNInterp (ZNInterpProtocol) <ZNInterpProtocol>
@end

/* Loading by name: a language, the AppKit integration, the object browser. */
@interface ZNInterp (Loading)
/* The framework "Kel<name>.framework": under the library root, beside the core, or in Local. */
+ (NSString *)frameworkPathForLanguage:(NSString *)name;
/* YES when the language is registered or was loaded and has its default interpreter. */
+ (BOOL)loadLanguageName:(NSString *)name;
+ (BOOL)loadAppKit;
+ (BOOL)loadBrowser;
@end

@interface ZNInterp (LanguagesPrimitive)
+ (NSArray *)availableLanguageNames;
+ (NSDictionary *)languageNamesForDefaultLanguageExtensions;
+ (NSDictionary *)defaultExtensionsForLanguageNames;
@end

@interface ZNInterp (Languages)
/* One of the available language names, or nil. */
+ (NSString *)standardizeLanguageName:(NSString *)name;
+ (NSString *)languageNameForExtension:(NSString *)extension;
+ (NSString *)defaultExtensionForLanguageName:(NSString *)name;
- (NSString *)defaultExtension;
/* Loads the language when needed; raises when it cannot be had. */
+ (id)getDefaultInterpForLanguageName:(NSString *)name;
/* Evaluates a file in the default interpreter of the language of its extension. */
+ (id)evalFile:(NSString *)path;
@end

@interface ZNInterp (Namespace)
+ (NSString *)namespaceSeparator;
/* Each language implements these two; the core raises. */
- (ZNNamespace *)getNamespaceNamed:(NSString *)name
                       inNamespace:(ZNNamespace *)parent
                            create:(BOOL)create;
- (void)deleteNamespace:(ZNNamespace *)ns;
/*
 * Resolves a dotted key.  With `last`, the last component is stored there
 * (unless the key has only one) and the rest names the namespace; raises
 * NSGenericException "no namespace %@" when one on the way is missing.
 */
- (ZNNamespace *)_getNamespaceForKey:(NSString *)key
                       lastComponent:(NSString **)last
                              create:(BOOL)create;
@end

@interface ZNInterp (WOOmnix)
- (Class)scriptedClassWithName:(NSString *)name
                superclassName:(NSString *)superclassName
                    nativeName:(NSString *)nativeName
                      fromFile:(NSString *)path;
@end

/* Sent by executors; the language classes implement them. */
@interface ZNInterp (ZNExecutorMessages)
- (id)compileAndLoad:(NSString *)source scope:(id)scope otherFlags:(unsigned int)flags;
- (id)invoke:(id)compiled
     arguments:(NSArray *)arguments
    interactor:(id)interactor
      debugger:(NSString *)debugger
         scope:(id)scope
    otherFlags:(unsigned int)flags;
@end

/* Evaluation by namespace name and variables by dotted name. */
@interface ZNInterp (ZNConveniences)
- (id)evalString:(NSString *)source;
- (id)evalFile:(NSString *)path;
- (id)evalString:(NSString *)source inNamespaceName:(NSString *)namespaceName;
- (id)evalFile:(NSString *)path inNamespaceName:(NSString *)namespaceName;
/* The complete expression of the receiver's language around a range of text. */
+ (NSRange)expressionRange:(NSString *)text forRange:(NSRange)range;

- (void)setVariable:(NSString *)name toValue:(id)value;
- (id)getVariable:(NSString *)name;
- (void)znTakeValue:(id)object forKey:(NSString *)key;
- (void)takeValue:(id)object forKey:(NSString *)key;
- (id)znValueForKey:(NSString *)key;
- (id)valueForKey:(NSString *)key;
- (void)setObject:(id)object forKey:(NSString *)key;
- (id)objectForKey:(NSString *)key;
- (BOOL)znHasKey:(NSString *)key;
- (NSEnumerator *)znKeyEnumerator;
@end

@interface ZNInterp (ZNInteractorStuff)
- (id)_setInteractor:(id)interactor;
- (id)_interactor;
- (void)printString:(NSString *)string;
- (void)printf:(NSString *)format, ...;
- (NSString *)inputString:(NSString *)prompt;
@end

@interface ZNInterp (ZNAppKitStuff)
+ (NSString *)keyNamePrefix;
+ (id)imageForViewer;
@end

@interface ZNInterp (Remote)
/* Publishes the receiver in the process's receptionist as "Kel<language>Interp". */
- (void)vend;
@end

@interface ZNInterp (ExtendObject)
/* Evaluates code with the script variable self bound to the object; self is restored after. */
- (id)extendObject:(id)object withSourceCode:(NSString *)code;
- (id)extendObject:(id)object withSourceCodeFromFile:(NSString *)path;
- (id)_extendObject:(id)object withSourceCode:(NSString *)code;
@end

#endif
