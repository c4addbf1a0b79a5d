// Interpreter objects inside the interface editor: their code lives in an
// implementation of their own language; older archives are converted.
#import "KelPalettePrivate.h"
#import "ZNNibCodePersistence.h"

#import <InterfaceBuilder/InterfaceBuilder.h>

#include <KelCore/ZNLog.h>

namespace {
const int kProxyVersion = 510;

NSString *copied(NSString *s) { return [s isKindOfClass:[NSString class]] ? [s copy] : nil; }
} // namespace

// The first implementation of `language` whose parent in the document is `object`.
id KelPalette_ImplementationOf(id document, id object, NSString *language) {
    NSArray *objects = [document objects];
    for (NSUInteger i = 0; i < [objects count]; i++) {
        id candidate = [objects objectAtIndex:i];
        if ([candidate isKindOfClass:[ZNNibImplementation class]] &&
            [document parentOfObject:candidate] == object &&
            [[candidate languageName] isEqual:language])
            return candidate;
    }
    return nil;
}

// A new implementation of `language` attached to `object`, named by the language.
id KelPalette_AttachImplementation(id document, id object, NSString *language) {
    ZNNibImplementation *implementation =
        [[[ZNNibImplementation allocWithZone:[object zone]] init] autorelease];
    [implementation setLanguageName:language];
    [document attachObject:implementation toParent:object];
    if (!DocContainsObjWithName(document, implementation, language))
        KelPalette_SetDocumentName(document, language, implementation);
    return implementation;
}

@implementation ZNInterpNibProxy (KelPalette)

- (void)resetClass {
}

- (void)setClassName:(NSString *)name {
    (void)name;
}

- (id)nibImplementation:(BOOL)create {
    id document = [self _nibDocument];
    ZNAssert(document != nil);
    if (!document)
        return nil;
    id implementation = KelPalette_ImplementationOf(document, self, _languageName);
    if (implementation || !create)
        return implementation;
    return KelPalette_AttachImplementation(document, self, _languageName);
}

- (void)setSourceCode:(NSString *)code {
    [[self nibImplementation:YES] setSourceCode:code];
}

- (void)_kelConvertCodeFromFile {
    NSString *code = [self _codeFromFile];
    if (code)
        [self setSourceCode:code];
}

- (id)initWithCoder:(NSCoder *)coder {
    if (!(self = [super initWithCoder:coder]))
        return nil;
    bool keyed = [coder allowsKeyedCoding];
    int version = keyed ? ([coder containsValueForKey:@"interpName"] ? 0 : kProxyVersion)
                        : (int)[coder versionForClassName:@"ZNInterpNibProxy"];
    if (version > kProxyVersion) {
        [self release];
        [NSException raise:NSInvalidArgumentException
                    format:@"ZNInterpNibProxy: unknown archive version %d", version];
    }
    NSString *language = keyed ? [coder decodeObjectForKey:@"languageName"] : [coder decodeObject];
    [_languageName release];
    _languageName = copied(language);
    if (version < kProxyVersion) {
        NSString *interpName =
            keyed ? [coder decodeObjectForKey:@"interpName"] : [coder decodeObject];
        NSString *code = keyed ? [coder decodeObjectForKey:@"sourceCode"] : [coder decodeObject];
        [_interpName release];
        _interpName = [interpName retain];
        [_startupCode release];
        _startupCode = [code retain];
    }
    if (keyed)
        _flags = (unsigned int)[coder decodeIntForKey:@"flags"];
    else
        [coder decodeValueOfObjCType:@encode(unsigned int) at:&_flags];
    _languageClass = Nil;
    if (version >= kProxyVersion)
        return self;
    _flags &= ~ZNNibProxyPalette;
    ZNWarning("Old style interp object %s in NIB file %s.  Converting to new version.",
              [[_interpName description] UTF8String], [[[self nibPath] description] UTF8String]);
    if ([self isInFile])
        [self performSelector:@selector(_kelConvertCodeFromFile) withObject:nil afterDelay:0];
    return self;
}

- (void)encodeWithCoder:(NSCoder *)coder {
    [super encodeWithCoder:coder];
    if ([coder allowsKeyedCoding]) {
        [coder encodeObject:_languageName forKey:@"languageName"];
        [coder encodeInt:(int)_flags forKey:@"flags"];
        return;
    }
    [coder encodeObject:_languageName];
    [coder encodeValueOfObjCType:@encode(unsigned int) at:&_flags];
}

@end
