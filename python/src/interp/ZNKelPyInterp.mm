// ZNKelPyInterp: the class's state, Python's start-up when the class is
// first used, the one default interpreter and the language's names.
#include "interp/KelPyInterpPrivate.h"

#import <Foundation/Foundation.h>
#import <KelCore/ZNInterpLibraryPaths.h>
#import <KelPy/ZNKelPyInterp.h>
#import <KelPy/ZNPyObject.h>
#import <PyNest/ZNPyRuntime.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNLog.h>

namespace {
ZNKelPyInterp *sDefault; // retained, never freed
NSArray *sSourceFileTypes;
} // namespace

@interface ZNKelPyInterp (Private)
+ (void)_setDefaultInterp:(id)interp;
- (id)_pyInit;
@end

@implementation ZNKelPyInterp

// In a host that is not python3, Python starts here; the initialising
// thread then gives the GIL back, as every entry takes it.
+ (void)initialize {
    if (self != [ZNKelPyInterp class])
        return;
    KelCore_Init();
    if (!Py_IsInitialized()) {
        [ZNPyRuntime pyRuntime];
        const char *err = nullptr;
        if (ZNPyRuntime_Start(&err) != 0) {
            ZNLogFunction("Python did not start: %s", err ? err : "unknown error");
            return;
        }
        PyEval_SaveThread();
    }
    {
        KelPyGILGuard gil;
        if (KelPy_WinInit0() < 0 || KelPyStreams_Ready() < 0) {
            PyErr_Print();
            return;
        }
    }
    [ZNInterp registerLanguageClass:self];
}

+ (id)allocWithZone:(NSZone *)zone {
    (void)zone;
    return [[self getDefaultInterp] retain];
}

+ (id)defaultInterp {
    return sDefault;
}

+ (void)_setDefaultInterp:(id)interp {
    [interp retain];
    [sDefault autorelease];
    sDefault = interp;
}

+ (void)setDefaultInterp:(id)interp {
    if (!sDefault) {
        [self _setDefaultInterp:interp];
        return;
    }
    if (interp == sDefault)
        return;
    [NSException raise:NSGenericException
                format:@"cannot change default %@ interp", [self languageName]];
}

+ (id)getDefaultInterp {
    if (sDefault)
        return sDefault;
    ZNKelPyInterp *made = [[super allocWithZone:(NSZone *)ZNZone_Temp] _pyInit];
    if (!made)
        return nil;
    [self _setDefaultInterp:made];
    [made release];
    [made _addAllBundleLibraryPathsLazy];
    return sDefault;
}

+ (NSString *)languageName {
    return ZNLanguagePython;
}
- (NSString *)languageName {
    return ZNLanguagePython;
}
+ (NSString *)languageVersionName {
    return [NSString stringWithUTF8String:KelPy_VersionName()];
}
- (NSString *)languageVersionName {
    return [[self class] languageVersionName];
}
+ (NSArray *)sourceFileTypes {
    if (!sSourceFileTypes)
        sSourceFileTypes = [[NSArray alloc]
            initWithObjects:ZNLanguagePythonDefaultExtension, @"Py", @"KelPy", @"kelpy", nil];
    return sSourceFileTypes;
}
+ (BOOL)isExpressionComplete:(NSString *)text {
    return KelPy_IsExpressionComplete([text lossyCString]) != 0;
}
- (BOOL)isExpressionComplete:(NSString *)text {
    return [[self class] isExpressionComplete:text];
}
+ (Class)interpValueClass {
    return [ZNPyObject class];
}
+ (struct ZNLang *)_languageTable {
    return KelPy_Lang;
}

// The name goes in as a Python string literal, so no name becomes code.
+ (NSString *)lookupObjectNameCommand:(NSString *)name {
    KelPyGILGuard gil;
    const char *text = [name UTF8String];
    PyObject *string = PyUnicode_DecodeUTF8(
        text ? text : "", static_cast<Py_ssize_t>(text ? strlen(text) : 0), "surrogateescape");
    PyObject *literal = string ? PyObject_Repr(string) : nullptr;
    const char *quoted = literal ? PyUnicode_AsUTF8(literal) : nullptr;
    NSString *command = nil;
    if (quoted)
        command = [NSString stringWithFormat:@"%slookup(%s)", KelPy_ModulePrefix("lookup"), quoted];
    else
        PyErr_Clear();
    Py_XDECREF(literal);
    Py_XDECREF(string);
    return command;
}

- (id)_pyInit {
    if (!(self = [super init]))
        return nil;
    KelPyGILGuard gil;
    PyObject *module = PyImport_ImportModule("KelPy");
    if (!module) {
        PyErr_Clear();
        ZNLang_Warning(KelPy_Lang, "could not import KelPy module!");
        gil.release();
        [self release];
        return nil;
    }
    Py_DECREF(module);
    return self;
}

- (id)init {
    ZNKelPyInterp *existing = sDefault;
    if (self == existing)
        return self;
    [self autorelease];
    return [existing retain];
}

- (void)dealloc {
    // The interpreter lives as long as the process.
    ZNLang_Warning(KelPy_Lang, "[ZNKelPyInterp dealloc] called!");
    if (false)
        [super dealloc];
}

- (id)initWithCoder:(NSCoder *)coder {
    id decoded = [super initWithCoder:coder];
    id result = [[ZNKelPyInterp getDefaultInterp] retain];
    if (decoded != result)
        [decoded autorelease];
    return result;
}

- (NSString *)shortDescription {
    return @"KelPy interp";
}
- (id)currentScope {
    return ZNScopeGlobal;
}
- (NSString *)promptForInteractor:(id)interactor {
    (void)interactor;
    return @"py% ";
}

@end

// Importing the module registers the language at once, so that the core
// never loads the framework beside the module.
extern "C" void KelPy_InitInterpClass(void) { [ZNKelPyInterp class]; }
