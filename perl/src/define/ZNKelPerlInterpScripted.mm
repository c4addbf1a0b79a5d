// Scripted classes of the Perl interpreter: a file names a package, and a
// new class is bound to it as plsubclass binds one; with the package's
// consent its objects' unknown Perl methods become Objective-C messages.
#import <KelPerl/ZNKelPerlInterp.h>

#import <Foundation/Foundation.h>
#import <KelPerl/ZNPerlClass.h>
#import <KelPerl/ZNPerlSV.h>

#include "define/KelPerlBacked.h"
#include "interp/KelPerlEmbed.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNOptions.h>

#include <string>

@implementation ZNKelPerlInterp (ScriptedClasses)

- (Class)scriptedClassWithName:(NSString *)name
                superclassName:(NSString *)superclassName
                    nativeName:(NSString *)nativeName
                      fromFile:(NSString *)path {
    (void)nativeName;
    if (ZNOpt_Expert)
        ZNTraceLog("EVALUATING file: %s", [path UTF8String]);
    id result = nil;
    id raised = ZNGuard([&] {
        result = [self evaluateFile:path interactor:nil debugger:nil scope:nil otherFlags:0];
    });
    if (raised)
        [NSException raise:NSGenericException
                    format:@"perl error while executing %@:\n[%@] %@", path, [raised name],
                           [raised reason]];
    std::string package;
    bool named = false;
    if ([result isKindOfClass:[ZNPerlSV class]]) {
        KelPerlInInterp in([self perlInterpreter]);
        named = KelPerlBacked_IsPackageValue([result perlSValue], &package);
    }
    if (!named)
        [NSException raise:NSGenericException
                    format:@"%@ did not return a valid package name", path];
    Class superclass = superclassName ? NSClassFromString(superclassName) : Nil;
    if (!superclass)
        [NSException raise:NSGenericException format:@"no superclass %@", superclassName];
    ZNDStrHolder err;
    int failed = 0;
    {
        KelPerlInInterp in([self perlInterpreter]);
        failed = KelPerl_PlSubclass([name UTF8String], superclass, package.c_str(), err.get());
    }
    if (failed)
        [NSException raise:NSGenericException format:@"%s", err.c_str() ? err.c_str() : ""];
    Class cls = NSClassFromString(name);
    if (!cls)
        [NSException raise:NSGenericException format:@"could not create class %@", name];
    if (KelPerlBacked_Pl2objForward(KelPerlBacked_RecordOfClass(cls))) {
        KelPerlInInterp in([self perlInterpreter]);
        KelPerlBacked_InstallForwarder(package.c_str());
    }
    return cls;
}

@end
