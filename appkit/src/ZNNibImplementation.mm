// Script implementations of nib objects: code beside the nib that extends
// one loaded object (its parent), or that an interpreter evaluates.
#include "KelAppKitPrivate.h"

#import <AppKit/NSApplication.h>
#import <KelAppKit/ZNNibObjects.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>

#include <objc/runtime.h>

namespace {
const int kImplementationVersion = 500;

const char *text(id object) { return object ? [[object description] UTF8String] : "(null)"; }

id exceptionName(id raised) {
    return [raised isKindOfClass:[NSException class]] ? [raised name]
                                                      : NSStringFromClass([raised class]);
}

id exceptionReason(id raised) {
    return [raised isKindOfClass:[NSException class]] ? [raised reason] : [raised description];
}

NSString *copied(NSString *s) { return [s isKindOfClass:[NSString class]] ? [s copy] : nil; }
} // namespace

bool KelAppKit_IsPlainFileName(NSString *name) {
    return [name isKindOfClass:[NSString class]] && [name length] &&
           [name characterAtIndex:0] != '.' && [name rangeOfString:@"/"].location == NSNotFound;
}

NSString *KelAppKit_PathBesideNib(NSString *nib, NSString *name, NSString *extension) {
    // A nib that is one file (a ".xib") keeps its code files in the folder
    // beside it named after it without its extension.
    BOOL isFolder = YES;
    if ([[NSFileManager defaultManager] fileExistsAtPath:nib isDirectory:&isFolder] && !isFolder)
        nib = [nib stringByDeletingPathExtension];
    NSString *path = [[[nib stringByAppendingPathComponent:name]
        stringByAppendingPathExtension:extension] stringByStandardizingPath];
    if (![path isAbsolutePath])
        path = [[[[NSFileManager defaultManager] currentDirectoryPath]
            stringByAppendingPathComponent:path] stringByStandardizingPath];
    return path;
}

@implementation ZNNibImplementation

+ (void)initialize {
    if (self != [ZNNibImplementation class])
        return;
    KelAppKit_Init();
    [self setVersion:kImplementationVersion];
    ZNNib_InstallObjectData();
}

+ (id)instantiateObject:(id)object {
    return ZNNib_InstantiatedObject(object);
}

- (NSString *)nibPath {
    return [NSBundle currentNibPath];
}

- (NSString *)parentName {
    ZNAssert(_parentName != nil);
    return _parentName;
}

- (void)setParentName:(NSString *)name {
    NSString *old = _parentName;
    _parentName = copied(name);
    [old release];
}

- (id)parentObject {
    return _parentObject;
}

- (void)setParentObject:(id)object {
    _parentObject = object;
}

- (NSString *)sourceCode {
    return _sourceCode;
}

- (void)setSourceCode:(NSString *)code {
    NSString *old = _sourceCode;
    _sourceCode = copied(code);
    [old release];
    _flags &= ~ZNNibImplementationInFile;
}

- (NSString *)languageName {
    return _interp ? [_interp languageName] : _languageName;
}

- (void)setLanguageName:(NSString *)name {
    NSString *old = _languageName;
    _languageName = copied(name);
    [old release];
    _languageClass = Nil;
}

- (NSString *)getLanguageName {
    NSString *name = [self languageName];
    if (name)
        return name;
    name = [ZNInterp favoriteLanguageName];
    if (!name)
        name = ZNLanguagePython;
    [self setLanguageName:name];
    ZNLog("No language specified; assuming %s", [name UTF8String]);
    return name;
}

- (id)interp {
    if (!_interp) {
        _interp = [[[self _languageClass] getDefaultInterp] retain];
        ZNAssert(_interp != nil);
    }
    return _interp;
}

- (void)setInterp:(id)interp {
    if (interp && ![interp isKindOfClass:[ZNInterp class]]) {
        ZNLog("[%s %s] %s is not a valid interp object!", class_getName([self class]),
              sel_getName(_cmd), ZNId_Name(interp));
        interp = nil;
    }
    [interp retain];
    [_interp release];
    _interp = interp;
}

- (unsigned int)flags {
    return _flags;
}

- (void)setFlags:(unsigned int)flags {
    _flags = flags;
}

- (Class)_languageClass {
    if (_interp)
        return [_interp class];
    if (_languageClass)
        return _languageClass;
    NSString *name = [self getLanguageName];
    if ([ZNInterp loadLanguageName:name]) {
        _languageClass = [ZNInterp getClassForLanguageName:name];
        return _languageClass;
    }
    if (!(_flags & ZNNibImplementationReported)) {
        _flags |= ZNNibImplementationReported;
        ZNLog("Cannot load Kel%s", [name UTF8String]);
        if ([NSApp isRunning])
            KelAppKit_Alert("",
                            [[NSString stringWithFormat:@"Cannot load Kel%@!", name] UTF8String]);
    }
    return Nil;
}

- (BOOL)isInFile {
    return (_flags & ZNNibImplementationInFile) != 0;
}

- (NSString *)_absoluteSourcePath {
    NSString *nib = [self nibPath];
    if (!nib)
        return nil;
    NSString *language = [self languageName];
    ZNAssert(language != nil);
    NSString *extension =
        language ? [[ZNInterp defaultExtensionsForLanguageNames] objectForKey:language] : nil;
    // The file name comes from the archive: never a path of its own.
    if (!extension || !KelAppKit_IsPlainFileName(_parentName))
        return nil;
    return KelAppKit_PathBesideNib(nib, _parentName, extension);
}

- (void)_loadCodeFromFile {
    if (!(_flags & ZNNibImplementationInFile)) {
        ZNAssert(!"the code is not in a file");
        return;
    }
    NSString *path = [self _absoluteSourcePath];
    if (!path && ![self nibPath])
        ZNWarning("Cannot figure path for %s implementation of %s in the nib file.  This indicates "
                  "that KelAppKit was not initialized; make sure you invoke KelAppKit_Init() "
                  "prior to loading any nibs.",
                  text([self languageName]), text(_parentName));
    else if (!path)
        ZNWarning("%s implementation of %s: not a file name beside the nib",
                  text([self languageName]), text(_parentName));
    [self setSourceCode:path];
}

- (NSString *)_parentLabel {
    return [NSString stringWithFormat:@"%@(%@)", [self languageName], _parentName];
}

- (void)_run:(NSString *)code {
    id parent = _parentObject;
    id interp = _interp;
    bool isFile = [[NSFileManager defaultManager] fileExistsAtPath:code];
    id raised = ZNGuard([&] {
        if (isFile && parent == interp)
            [interp evalFile:code];
        else if (isFile)
            [interp extendObject:parent withSourceCodeFromFile:code];
        else if (parent == interp)
            [interp evalString:code];
        else
            [interp extendObject:parent withSourceCode:code];
    });
    if (!raised)
        return;
    NSString *label = [self _parentLabel];
    ZNLog("[%s] %s\n  while executing: %s %s", text(exceptionName(raised)),
          text(exceptionReason(raised)), text(code), text(label));
    NSString *title = [NSString stringWithFormat:@"Exec %@ Error", [self languageName]];
    NSString *message = [NSString stringWithFormat:@"%@ %@", exceptionReason(raised), label];
    KelAppKit_Alert([title UTF8String], [message UTF8String]);
}

- (void)_awakeParentIfItsCodeAsks {
    id parent = _parentObject;
    Class cls = object_getClass(parent);
    if (!parent || class_getName(cls)[0] != '@')
        return;
    SEL awake = @selector(awakeFromNib);
    Method own = class_getInstanceMethod(cls, awake);
    Method above = class_getInstanceMethod(class_getSuperclass(cls), awake);
    if (!own || (above && method_getImplementation(own) == method_getImplementation(above)))
        return;
    id raised = ZNGuard([&] { [parent awakeFromNib]; });
    if (!raised)
        return;
    NSString *identifier = ZNId_ToString(parent);
    ZNLog("[%s %s]: %s %s", text(identifier), "awakeFromNib", text(exceptionName(raised)),
          text(exceptionReason(raised)));
    NSString *message = [NSString
        stringWithFormat:@"[%@ %s]: %@", identifier, "awakeFromNib", exceptionReason(raised)];
    KelAppKit_Alert(text(exceptionName(raised)), [message UTF8String]);
}

- (void)awakeFromNib {
    if (_flags & ZNNibImplementationAwoken)
        return;
    _flags |= ZNNibImplementationAwoken;
    _parentObject = [ZNNibImplementation instantiateObject:_parentObject];
    if ([_interp isKindOfClass:[ZNNibProxy class]])
        [self setInterp:[ZNNibImplementation instantiateObject:_interp]];
    if ([_parentObject isKindOfClass:[ZNInterp class]]) {
        if (_interp && _interp != _parentObject)
            ZNWarning("%s implementation: interp misconnected.  Fixing up.", text(_parentName));
        [self setInterp:_parentObject];
    }
    id interp = [self interp];
    [ZNKeyValueIBConnector setTargetActionForObject:_parentObject];
    ZNAssert(interp != nil);
    if (!interp || ![_sourceCode length])
        return;
    [self _run:_sourceCode];
    [self _awakeParentIfItsCodeAsks];
}

- (void)_decodeArchivedFieldsWithCoder:(NSCoder *)coder {
    bool keyed = [coder allowsKeyedCoding];
    int version = keyed ? [coder decodeIntForKey:@"version"]
                        : (int)[coder versionForClassName:@"ZNNibImplementation"];
    if (version != kImplementationVersion) {
        [self release];
        [NSException raise:NSInvalidArgumentException
                    format:@"ZNNibImplementation: unknown archive version %d", version];
    }
    if (keyed) {
        [self setLanguageName:[coder decodeObjectForKey:@"languageName"]];
        [self setParentName:[coder decodeObjectForKey:@"parentName"]];
        [self setSourceCode:[coder decodeObjectForKey:@"sourceCode"]];
        _flags = (unsigned int)[coder decodeIntForKey:@"flags"];
    } else {
        [self setLanguageName:[coder decodeObject]];
        [self setParentName:[coder decodeObject]];
        [self setSourceCode:[coder decodeObject]];
        [coder decodeValueOfObjCType:@encode(unsigned int) at:&_flags];
    }
}

- (id)initWithCoder:(NSCoder *)coder {
    if (!(self = [self init]))
        return nil;
    [self _decodeArchivedFieldsWithCoder:coder];
    bool keyed = [coder allowsKeyedCoding];
    _languageClass = Nil;
    if (!(_flags & ZNNibImplementationInFile))
        ZNAssert(!"the code came inside the archive");
    else
        [self _loadCodeFromFile];
    // A proxy stands for its interpreter until the nib is instantiated.
    id interp = keyed ? [coder decodeObjectForKey:@"interp"] : [coder decodeObject];
    if ([interp isKindOfClass:[ZNNibProxy class]])
        _interp = [interp retain];
    else
        [self setInterp:interp];
    _parentObject = keyed ? [coder decodeObjectForKey:@"parentObject"] : [coder decodeObject];
    _flags &= ~ZNNibImplementationAwoken;
    return self;
}

- (void)encodeWithCoder:(NSCoder *)coder {
    (void)coder;
    ZNAssert(!"implementations are written by the interface editor");
}

- (id)imageForViewer {
    return ZNImage_ForClass([self class], nil);
}

- (void)dealloc {
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [_parentName release];
    [_interp release];
    [_languageName release];
    [_sourceCode release];
    [_codeChangeDate release];
    [_fileChangeDate release];
    [super dealloc];
}

@end
