// The Objective-C side of the package AppKit (see KelPerlAppKit.h).
#include "appkit/KelPerlAppKit.h"
#include "interp/KelPerlEmbed.h"
#include "interp/KelPerlObjC.h"

#import <Foundation/Foundation.h>
#import <KelCore/ZNInterp.h>
#import <KelPerl/ZNKelPerlInterp.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <objc/runtime.h>

// What is sent to AppKit and the browser, reached by name.
@interface NSObject (KelPerlNibLoading)
- (BOOL)loadScriptNibNamed:(NSString *)nib; // NSApplication, in the integration
- (void)ignoreDocumentArguments;            // the same
@end

@protocol KelPerlApplication
- (id)sharedApplication; // sent to the class
- (BOOL)isRunning;
- (void)run;
- (void)newWInteractor:(id)sender;
- (id)browseFromObject:(id)object path:(id)path;
- (void)evalStringReportError:(NSString *)code;
@end

namespace {
void appendRaised(ZNDStr *err, id raised) {
    const char *reason = KelPerlObjC_IsException(raised) ? KelPerlObjC_ExceptionReason(raised)
                                                         : KelPerlObjC_IdText(raised);
    ZNDStr_Append(err, reason, -1);
}

// A name holding "." or "/" is a file; else "<OS>_<nib>", then "<nib>".
bool loadNib(NSString *nib, id application) { return [application loadScriptNibNamed:nib]; }
} // namespace

bool KelPerlAppKit_Load(void) {
    BOOL loaded = NO;
    id raised = ZNGuard([&] {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        loaded = [ZNInterp loadAppKit];
        [pool release];
    });
    return !raised && loaded;
}

Class KelPerlAppKit_ApplicationClass(void) {
    Class application = objc_lookUpClass("ZNApplication");
    return application && objc_lookUpClass("NSApplication") ? application : Nil;
}

bool KelPerlAppKit_IsApplicationClass(Class cls) {
    Class application = objc_lookUpClass("NSApplication");
    for (Class c = cls; c && application; c = class_getSuperclass(c))
        if (c == application)
            return true;
    return false;
}

bool KelPerlAppKit_Schedule(void *perlInterpreter, const char *code, double delay, ZNDStr *err) {
    id interp = KelPerlObjC_AttachInterp(perlInterpreter);
    if (![interp respondsToSelector:@selector(evalStringReportError:)]) {
        ZNDStr_Append(err, "AppKit not loaded", -1);
        return false;
    }
    // The run loop keeps the interpreter and the code until the call.
    id raised = ZNGuard([&] {
        [interp performSelector:@selector(evalStringReportError:)
                     withObject:[NSString stringWithUTF8String:code]
                     afterDelay:delay];
    });
    if (raised)
        appendRaised(err, raised);
    return !raised;
}

bool KelPerlAppKit_Run(void *perlInterpreter, Class cls, const char *nib, const char *code,
                       ZNDStr *err) {
    id *variable = static_cast<id *>(ZNKelSys_AppVariable());
    ZNAssert(variable != nullptr);
    if (!variable) {
        ZNDStr_Append(err, "AppKit not loaded", -1);
        return false;
    }
    NSString *nibName = [NSString stringWithUTF8String:nib];
    bool loaded = true;
    id raised = ZNGuard([&] {
        if (*variable)
            return;
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        loaded = loadNib(nibName, [(id<KelPerlApplication>)cls sharedApplication]);
        [pool release];
    });
    if (raised) {
        appendRaised(err, raised);
        return false;
    }
    if (!loaded) {
        ZNDStr_Appendf(err, "could not load nib %s", nib);
        return false;
    }
    if (code && !KelPerlAppKit_Schedule(perlInterpreter, code, 0, err))
        return false;
    id<KelPerlApplication> application = *variable;
    if ([application isRunning])
        return true;
    // Perl's arguments are the script's, not documents.
    if ([(id)application respondsToSelector:@selector(ignoreDocumentArguments)])
        [(id)application ignoreDocumentArguments];
    if ([ZNKelPerlInterp respondsToSelector:@selector(setApplicationIcon)])
        [ZNKelPerlInterp performSelector:@selector(setApplicationIcon) withObject:nil afterDelay:0];
    {
        // What the loop runs may enter other interpreters: this one is current again after.
        KelPerlInInterp in(perlInterpreter);
        raised = ZNGuard([&] { [application run]; });
    }
    if (raised)
        appendRaised(err, raised);
    return !raised;
}

bool KelPerlAppKit_Browse(id object, id path, ZNDStr *err) {
    BOOL loaded = NO;
    id raised = ZNGuard([&] { loaded = [ZNInterp loadBrowser]; });
    if (raised || !loaded) {
        ZNDStr_Append(err, "could not load YB", -1);
        return false;
    }
    raised = ZNGuard([&] {
        [(id<KelPerlApplication>)objc_lookUpClass("ZNKelBrowser") browseFromObject:object
                                                                              path:path];
    });
    if (raised)
        appendRaised(err, raised);
    return !raised;
}

bool KelPerlAppKit_Interact(ZNDStr *err) {
    id interp = [ZNKelPerlInterp getDefaultInterp];
    if (![interp respondsToSelector:@selector(newWInteractor:)]) {
        ZNDStr_Append(err, "the window interactor is not available", -1);
        return false;
    }
    id raised = ZNGuard([&] { [(id<KelPerlApplication>)interp newWInteractor:nil]; });
    if (raised)
        appendRaised(err, raised);
    return !raised;
}
