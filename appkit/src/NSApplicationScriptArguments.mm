// An application that a script brings up (Tcl's, Python's and Perl's run
// commands) lives in the script host's process, whose command line belongs
// to the script: none of its words is a document to open.  The platform
// reads the documents of the command line at launch through -_openFiles;
// once a script host has asked, that answers none.  An explicit request
// (-GSFilePath, -NSOpen) still opens its file.
#include "KelAppKitPrivate.h"

#include <KelCore/ZNCategory.h>
#include <KelCore/ZNException.h>

#include <objc/runtime.h>

IMP ZNEx_NSApplication_i___openFiles = nullptr;

namespace {
bool argumentsBelongToScript = false;

typedef id (*OpenFilesIMP)(id, SEL);

id NSApplication_i___openFiles(id self, SEL _cmd) {
    if (argumentsBelongToScript)
        return nil;
    OpenFilesIMP saved = reinterpret_cast<OpenFilesIMP>(
        reinterpret_cast<void (*)(void)>(ZNEx_NSApplication_i___openFiles));
    return saved ? saved(self, _cmd) : nil;
}

void installOpenFiles() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    Class platform = KelAppKit_PlatformApplicationClass();
    SEL selector = sel_registerName("_openFiles");
    Method method = platform ? class_getInstanceMethod(platform, selector) : nullptr;
    // A platform without it opens no documents from the command line.
    if (!method)
        return;
    ZNEx_NSApplication_i___openFiles = method_getImplementation(method);
    unsigned char savedCheck = ZNOpt_CheckMethodDescription;
    ZNOpt_CheckMethodDescription = 0;
    const ZNMethodTableEntry table[] = {
        {"-_openFiles", "@@:",
         reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(NSApplication_i___openFiles)), "",
         nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    ZNCategory_AddTable(platform, table);
    ZNOpt_CheckMethodDescription = savedCheck;
}
} // namespace

@implementation NSApplication (ZNScriptArguments)

- (void)ignoreDocumentArguments {
    installOpenFiles();
    argumentsBelongToScript = true;
}

@end
