// An interpreter proxy: the language's default interpreter or a new one,
// and the start-up code of older archives queued on it.
#include "KelAppKitPrivate.h"

#import <AppKit/NSApplication.h>
#import <KelAppKit/ZNNibObjects.h>

#include <KelCore/ZNLog.h>

#include <objc/runtime.h>

namespace {
const int kProxyVersion = 510;

NSString *copied(NSString *s) { return [s isKindOfClass:[NSString class]] ? [s copy] : nil; }
} // namespace

@interface ZNInterpNibProxy ()
- (void)_readOlderArchive;
@end

@implementation ZNInterpNibProxy

+ (void)initialize {
    if (self != [ZNInterpNibProxy class])
        return;
    KelAppKit_Init();
    [self setVersion:kProxyVersion];
}

- (NSString *)languageName {
    return _languageName;
}

- (void)setLanguageName:(NSString *)name {
    NSString *old = _languageName;
    _languageName = copied(name);
    [old release];
    _languageClass = Nil;
}

- (NSString *)interpName {
    return _interpName;
}

- (void)setInterpName:(NSString *)name {
    NSString *old = _interpName;
    _interpName = copied(name);
    [old release];
}

- (BOOL)isDefault {
    return (_flags & ZNNibProxyDefault) != 0;
}

- (void)setIsDefault:(BOOL)flag {
    _flags = flag ? (_flags | ZNNibProxyDefault) : (_flags & ~ZNNibProxyDefault);
}

- (BOOL)isInFile {
    return (_flags & ZNNibProxyInFile) != 0;
}

- (NSString *)sourceCode {
    return _startupCode;
}

- (void)setSourceCode:(NSString *)code {
    NSString *old = _startupCode;
    _startupCode = copied(code);
    [old release];
    _flags &= ~ZNNibProxyInFile;
}

- (unsigned int)flags {
    return _flags;
}

- (void)setFlags:(unsigned int)flags {
    _flags = flags;
}

- (Class)languageClass {
    if (_languageClass)
        return _languageClass;
    if (![ZNInterp loadLanguageName:_languageName]) {
        if (_flags & ZNNibProxyReported)
            return Nil;
        _flags |= ZNNibProxyReported;
        const char *name = _languageName ? [_languageName UTF8String] : "(null)";
        ZNLog("Cannot load Kel%s", name);
        if ([NSApp isRunning])
            KelAppKit_Alert("",
                            [[NSString stringWithFormat:@"Cannot load Kel%s!", name] UTF8String]);
        return Nil;
    }
    _languageClass = [ZNInterp getClassForLanguageName:_languageName];
    return _languageClass;
}

- (BOOL)isMultiInterp {
    return [[ZNInterp getClassForLanguageName:_languageName] isMultiInterp];
}

- (NSString *)className {
    return [ZNInterp interpClassNameForLanguageName:_languageName];
}

// The language's own image, else the one the integration draws for it.
- (id)imageForViewer {
    id image = [[self languageClass] imageForViewer];
    return image ? image : ZNImage_ForClass([ZNInterpNibProxy class], [self className]);
}

- (NSString *)keyNamePrefix {
    return [[self languageClass] keyNamePrefix];
}

- (id)createRealObject {
    Class cls = [self languageClass];
    if (!cls)
        return nil;
    if (!(_flags & ZNNibProxyDefault) && ![cls isMultiInterp]) {
        ZNWarning("cannot create multiple interpreters for %s, using default.",
                  [_languageName UTF8String]);
        _flags |= ZNNibProxyDefault;
    }
    id interp = (_flags & ZNNibProxyDefault) ? [cls getDefaultInterp]
                                             : [[[cls allocWithZone:[self zone]] init] autorelease];
    if (interp && (_flags & ZNNibProxyQueueCode))
        [interp _queueForExecutionOnAwakeFromNib:[self sourceCode]];
    return interp;
}

- (NSString *)_absoluteSourcePath {
    ZNAssert(_interpName != nil);
    NSString *nib = [self nibPath];
    NSString *extension =
        _languageName ? [[ZNInterp defaultExtensionsForLanguageNames] objectForKey:_languageName]
                      : nil;
    if (!nib || !_interpName || !extension || !KelAppKit_IsPlainFileName(_interpName))
        return nil;
    return KelAppKit_PathBesideNib(nib, _interpName, extension);
}

- (NSString *)_codeFromFile {
    if (!(_flags & ZNNibProxyInFile)) {
        ZNAssert(!"the start-up code is not in a file");
        return _startupCode;
    }
    NSString *path = [self _absoluteSourcePath];
    NSString *code = path ? [NSString stringWithContentsOfFile:path] : nil;
    ZNAssert(code != nil);
    return code;
}

- (id)initWithCoder:(NSCoder *)coder {
    if (!(self = [super initWithCoder:coder]))
        return nil;
    if ([coder allowsKeyedCoding]) {
        [self setLanguageName:[coder decodeObjectForKey:@"languageName"]];
        _flags = (unsigned int)[coder decodeIntForKey:@"flags"];
        if ([coder containsValueForKey:@"interpName"]) {
            [self setInterpName:[coder decodeObjectForKey:@"interpName"]];
            [self setSourceCode:[coder decodeObjectForKey:@"sourceCode"]];
            _flags = (unsigned int)[coder decodeIntForKey:@"flags"];
            [self _readOlderArchive];
        }
        return self;
    }
    int version = (int)[coder versionForClassName:@"ZNInterpNibProxy"];
    if (version > kProxyVersion) {
        [self release];
        [NSException raise:NSInvalidArgumentException
                    format:@"ZNInterpNibProxy: unknown archive version %d", version];
    }
    [self setLanguageName:[coder decodeObject]];
    if (version < kProxyVersion) {
        [self setInterpName:[coder decodeObject]];
        [self setSourceCode:[coder decodeObject]];
    }
    [coder decodeValueOfObjCType:@encode(unsigned int) at:&_flags];
    if (version < kProxyVersion)
        [self _readOlderArchive];
    return self;
}

- (void)_readOlderArchive {
    ZNWarning("Old style interp object %s in NIB file %s.  Open this file in IB and save it so "
              "that it is converted to new version.",
              [[_interpName description] UTF8String],
              [[[NSBundle currentNibPath] description] UTF8String]);
    _languageClass = Nil;
    if (!(_flags & ZNNibProxyInFile))
        ZNAssert(!"older start-up code is kept in a file");
    else
        [self setSourceCode:[self _codeFromFile]];
    _flags |= ZNNibProxyQueueCode;
}

- (void)encodeWithCoder:(NSCoder *)coder {
    (void)coder;
    ZNAssert(!"interpreter proxies are written by the interface editor");
}

- (void)dealloc {
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [_languageName release];
    [_startupCode release];
    [_interpName release];
    [super dealloc];
}

@end

@implementation ZNInterp (NibProxy)

- (NSMutableArray *)_executeQueue {
    id queue = ZNXVar_Lookup(self, _cmd, @"__executeQueue__");
    if (!queue || queue == ZNNilObject || ![queue isKindOfClass:[NSMutableArray class]]) {
        queue = [NSMutableArray array];
        ZNXVar_Set(self, _cmd, queue, @"__executeQueue__");
    }
    return queue;
}

- (void)_queueForExecutionOnAwakeFromNib:(NSString *)code {
    if (![code isKindOfClass:[NSString class]])
        return;
    NSMutableArray *queue = [self _executeQueue];
    if (![queue containsObject:code])
        [queue addObject:code];
}

- (void)awakeFromNib {
    Method above = class_getInstanceMethod(class_getSuperclass([ZNInterp class]), _cmd);
    if (above)
        reinterpret_cast<void (*)(id, SEL)>(
            reinterpret_cast<void (*)(void)>(method_getImplementation(above)))(self, _cmd);
    NSMutableArray *queue = [self _executeQueue];
    NSFileManager *files = [NSFileManager defaultManager];
    while ([queue count]) {
        NSString *entry = [[[queue objectAtIndex:0] retain] autorelease];
        [queue removeObjectAtIndex:0];
        if (![entry length])
            continue;
        if ([entry characterAtIndex:0] == '/' || [files fileExistsAtPath:entry])
            [self evalFileReportError:entry];
        else
            [self evalStringReportError:entry];
    }
}

@end
