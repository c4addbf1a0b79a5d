// ZNKelPerlInterp: the wrapping of a running Perl interpreter, the list of
// instances, the default interpreter and the language's names.
#import <KelPerl/ZNKelPerlInterp.h>

#import <Foundation/Foundation.h>
#import <KelPerl/ZNPerlSV.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNLog.h>
#include <KelPerl/KelPerl.h>

#include "KelPerlObjC.h"
#include "KelPerlSVRefs.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<ZNKelPerlInterp *> *sInstances; // not owning
ZNKelPerlInterp *sDefault;                  // not retained; cleared in dealloc
} // namespace

@implementation ZNKelPerlInterp

+ (void)initialize {
    if (self != [ZNKelPerlInterp class])
        return;
    KelCore_Init();
    [ZNInterp registerLanguageClass:self];
}

+ (NSArray *)interpList {
    NSMutableArray *list = [NSMutableArray array];
    if (sInstances)
        for (ZNKelPerlInterp *each : *sInstances)
            [list addObject:each];
    return list;
}

+ (id)findObjectForPerlInterpreter:(struct interpreter *)interpreter {
    if (!sInstances || !interpreter)
        return nil;
    for (ZNKelPerlInterp *each : *sInstances)
        if (each->_perlInterpreter == interpreter)
            return each;
    return nil;
}

+ (id)defaultInterp {
    return sDefault;
}

+ (void)setDefaultInterp:(id)interp {
    if (interp && ![interp isKindOfClass:[ZNKelPerlInterp class]])
        ZNLogFunction("internal check: %s is not a Perl interpreter object",
                      [[interp description] UTF8String]);
    sDefault = interp;
}

+ (id)getDefaultInterp {
    if (sDefault)
        return sDefault;
    struct interpreter *running = static_cast<struct interpreter *>(KelPerlSV_RunningInterp());
    if (!running) {
        ZNLogFunction("no Perl interpreter runs in this process: start one with perl");
        return nil;
    }
    id made = [[self alloc] initForPerlInterpreter:running];
    if (made && !sDefault)
        sDefault = made;
    return sDefault;
}

- (id)init {
    return
        [self initForPerlInterpreter:static_cast<struct interpreter *>(KelPerlSV_RunningInterp())];
}

- (id)initForPerlInterpreter:(struct interpreter *)interpreter {
    if (ZNKelPerlInterp *found = [ZNKelPerlInterp findObjectForPerlInterpreter:interpreter]) {
        [self release];
        return [found retain];
    }
    if (!interpreter) {
        ZNLogFunction("creating a Perl interpreter is not available yet");
        [self release];
        return nil;
    }
    self = [super init];
    if (!self)
        return nil;
    _perlInterpreter = interpreter;
    if (!sInstances)
        sInstances = new std::vector<ZNKelPerlInterp *>;
    sInstances->push_back(self);
    return self;
}

- (struct interpreter *)perlInterpreter {
    return _perlInterpreter;
}

- (void)dealloc {
    if (sInstances)
        sInstances->erase(std::remove(sInstances->begin(), sInstances->end(), self),
                          sInstances->end());
    if (sDefault == self)
        sDefault = nil;
    [super dealloc];
}

+ (NSString *)languageName {
    return ZNLanguagePerl;
}
- (NSString *)languageName {
    return ZNLanguagePerl;
}
+ (NSString *)languageVersionName {
    return [NSString stringWithUTF8String:KelPerl_VersionName()];
}
- (NSString *)languageVersionName {
    return [[self class] languageVersionName];
}
+ (Class)interpValueClass {
    return [ZNPerlSV class];
}

void KelPerlObjC_InterpEnded(void *perlInterpreter) {
    auto *interp = static_cast<struct interpreter *>(perlInterpreter);
    ZNKelPerlInterp *found = [ZNKelPerlInterp findObjectForPerlInterpreter:interp];
    if (!found)
        return;
    // Whoever still holds the object holds one that names no interpreter.
    found->_perlInterpreter = nullptr;
    if (sInstances)
        sInstances->erase(std::remove(sInstances->begin(), sInstances->end(), found),
                          sInstances->end());
    if (sDefault == found)
        sDefault = nil;
    [found release];
}

@end
