/*
 * Objects that nibs hold: proxies for objects made only at load time,
 * script implementations of nib objects, code objects and key-value
 * connectors.  Both nib formats carry them: the typed archives of ".gorm"
 * packages and the keyed archives of ".xib" files.
 */
#ifndef KELAPPKIT_ZNNIBOBJECTS_H
#define KELAPPKIT_ZNNIBOBJECTS_H

#import <AppKit/NSNibConnector.h>
#import <Foundation/Foundation.h>
#import <KelCore/ZNExecutor.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNObject.h>

/* The path of the nib being loaded (nil outside nib loading); nested loads restore the outer path. */
@interface NSBundle (ZNNibPath)
+ (NSString *)currentNibPath;
+ (void)_setCurrentNibPath:(NSString *)path;
@end

/* Stands in a nib for an object made when the nib loads, and forwards to it. */
@interface ZNNibProxy : ZNObject <NSCoding> {
    id _realObject;
}
- (id)createRealObject;
- (id)createRealObjectIfNeeded;
- (id)realObject;
- (void)setRealObject:(id)object;
- (id)nibInstantiate;
- (NSString *)className;
- (NSString *)nibPath;
@end

/* A new empty mutable dictionary for each loaded copy of the nib. */
@interface ZNDictionaryNibProxy : ZNNibProxy
@end

enum {
    ZNNibProxyDefault = 1u << 0,
    ZNNibProxyInFile = 1u << 1,
    ZNNibProxyReported = 1u << 2,
    ZNNibProxyPalette = 1u << 3,
    ZNNibProxyQueueCode = 1u << 4,
};

/* An interpreter of a language: the default one or a new one. */
@interface ZNInterpNibProxy : ZNNibProxy {
    NSString *_languageName;
    Class _languageClass;
    NSString *_startupCode;
    NSString *_interpName;
    unsigned int _flags;
}
- (NSString *)languageName;
- (void)setLanguageName:(NSString *)name;
- (NSString *)interpName;
- (void)setInterpName:(NSString *)name;
- (BOOL)isDefault;
- (void)setIsDefault:(BOOL)flag;
- (BOOL)isInFile;
- (NSString *)sourceCode;
- (void)setSourceCode:(NSString *)code;
- (unsigned int)flags;
- (void)setFlags:(unsigned int)flags;
- (Class)languageClass;
- (BOOL)isMultiInterp;
- (NSString *)_absoluteSourcePath;
- (NSString *)_codeFromFile;
@end

/* Code that an interpreter runs once the nib it came from has loaded. */
@interface ZNInterp (NibProxy)
- (NSMutableArray *)_executeQueue;
- (void)_queueForExecutionOnAwakeFromNib:(NSString *)code;
- (void)awakeFromNib;
@end

/* Stores one nib object (destination) under a key in another (source). */
@interface ZNKeyValueIBConnector : NSNibConnector
+ (void)setTargetActionForObject:(id)object;
- (NSString *)keyName;
- (void)setKeyName:(NSString *)name;
- (id)nibInstantiate;
@end

/* Sets an extra variable of the source; never touches a control's target. */
@interface ZNXvarIBConnector : ZNKeyValueIBConnector
@end

/* The default action of controls connected to an interpreter: does nothing. */
@interface NSObject (ZNAction)
- (void)action:(id)sender;
- (void)doubleAction:(id)sender;
@end

enum {
    ZNNibImplementationInFile = 1u << 1,
    ZNNibImplementationReported = 1u << 2,
    ZNNibImplementationPalette = 1u << 3,
    ZNNibImplementationAwoken = 0x10000u,
};

/* Script code that extends one object of a nib (its parent) when the nib loads. */
@interface ZNNibImplementation : ZNObject <NSCoding> {
    id _interp;
    NSString *_languageName;
    NSString *_sourceCode;
    id _parentObject; /* not retained */
    NSString *_parentName;
    Class _languageClass;
    NSDate *_codeChangeDate;
    NSDate *_fileChangeDate;
    unsigned int _flags;
}
/* The loaded counterpart of an archived object of the nib being instantiated. */
+ (id)instantiateObject:(id)object;
- (NSString *)nibPath;
- (NSString *)parentName;
- (void)setParentName:(NSString *)name;
- (id)parentObject;
- (void)setParentObject:(id)object;
- (NSString *)sourceCode;
- (void)setSourceCode:(NSString *)code;
- (NSString *)languageName;
- (void)setLanguageName:(NSString *)name;
- (NSString *)getLanguageName;
- (id)interp;
- (void)setInterp:(id)interp;
- (unsigned int)flags;
- (void)setFlags:(unsigned int)flags;
- (Class)_languageClass;
- (BOOL)isInFile;
- (NSString *)_absoluteSourcePath;
- (void)_loadCodeFromFile;
/* Reads the archive's version and, in either archive form, the language,
 * parent name, code and flags; another version releases the receiver and
 * raises.  The first step of every reader of an archived implementation. */
- (void)_decodeArchivedFieldsWithCoder:(NSCoder *)coder;
- (void)awakeFromNib;
@end

/* A piece of script code in a nib, run on load or by the action executeCode:. */
@interface ZNInterpCode : ZNExecutor {
    id _auxObject;
    char _execOnAwake;
    char _showError;
    char _showResult;
    char _awoken;
    char _delayed;
    id _sender;
    id _result;
}
- (BOOL)execOnAwake;
- (void)setExecOnAwake:(BOOL)flag;
- (BOOL)showError;
- (void)setShowError:(BOOL)flag;
- (BOOL)showResult;
- (void)setShowResult:(BOOL)flag;
- (BOOL)delayed;
- (void)setDelayed:(BOOL)flag;
- (id)auxObject;
- (void)setAuxObject:(id)object;
- (void)awakeFromNib;
- (id)executeCode:(id)sender;
- (int)runModal:(BOOL)modal;
- (int)runForInterp:(id)interp modal:(BOOL)modal;
- (const char *)eval:(const char *)code tclCode:(int *)resultCode;
- (void)printString:(const char *)text;
- (void)printStringValue:(NSString *)text;
- (void)printValue:(id)value;
- (BOOL)isInteractive;
- (NSString *)_errorTitleString;
- (NSString *)_resultTitleString;
@end

#endif
