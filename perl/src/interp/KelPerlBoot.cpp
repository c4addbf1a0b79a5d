// Start-up: the boot function perl calls when it loads the module, the
// bridge's one-time initialisation, the registration of its Perl functions
// and the module-directory lookup.
#define XS_VERSION "5.1"
#include "define/KelPerlBacked.h"
#include "dispatch/KelPerlDispatch.h"
#include "objects/KelPerlHandle.h"
#include "interp/KelPerlObjC.h"
#include "interp/KelPerlPerl.h"
#include "interp/KelPerlSafePoint.h"
#include "objects/KelPerlRefs.h"
#include "convert/KelPerlConvert.h"
#include "appkit/KelPerlAppKitPerl.h"
#include "send/KelPerlSend.h"
#include "vars/KelPerlKeyed.h"
#include "cdata/KelPerlCDatum.h"
#include "info/KelPerlInfo.h"
#include "interp/KelPerlDump.h"
#include "define/KelPerlDefine.h"
#include "define/KelPerlDeclare.h"

#include <KelCore/KelCore.h>
#include <strings.h>

#include <cstdio>

extern "C" {
// Brings the bridge up in two layers: KelPerl_Init sets up the process-wide parts, and
// boot_KelPerl adds what belongs to the interpreter loading the module. Boot runs KelPerl_Init
// first and registers the Perl functions only if a language table came out of it. The
// module-directory lookup stands apart and can start the core itself.
ZN_EXPORT unsigned char KelPerl_ShowBanner;
// C linkage keeps the symbol name unmangled, as Perl's loader looks it up by name.
ZN_EXPORT void boot_KelPerl(pTHX_ CV *cv);
}

namespace {

bool sHooksInstalled;
const char kBanner[] = "KelPerl %s: Objective-C objects, classes and messages from Perl.\n";

// Each folder registers its own functions and packages.
void registerXSubs(pTHX) {
    // Runs on every boot, as the functions are defined in the interpreter passed in, unlike the op
    // hooks, which are installed once for the process.
    KelPerl_RegisterHandleXSubs(aTHX);
    KelPerl_InitType(aTHX);
    KelPerl_InitCDatum(aTHX);
    KelPerl_InitDeclare(aTHX);
    KelPerl_InitInfo(aTHX);
    KelPerl_InitDump(aTHX);
    KelPerl_InitIdOperators(aTHX);
    KelPerl_InitConfig(aTHX);
    KelPerl_RegisterRefXSubs(aTHX);
    KelPerl_RegisterKeyedXSubs(aTHX);
    KelPerl_RegisterMagicXSubs(aTHX);
    KelPerl_RegisterConvertXSubs(aTHX);
    KelPerl_RegisterSendXSubs(aTHX);
    KelPerl_RegisterDefineXSubs(aTHX);
    KelPerl_RegisterPlSubclassXSubs(aTHX);
    KelPerl_InitAppKit(aTHX);
    KelPerlObjC_AttachInterp(aTHX);
}

} // namespace

extern "C" ZN_EXPORT void KelPerl_Init(void) {
    KelPerlObjC_InitClasses();
    if (KelPerl_ShowBanner) {
        // Cleared before printing, so the banner appears once even if initialisation runs again.
        KelPerl_ShowBanner = 0;
        printf(kBanner, KelPerl_VersionName());
        fflush(stdout);
    }
    KelCore_Init();
    KelPerl_InitObjectTable();
    KelPerl_CreateLanguageTable();
    if (!ZNLang_KelPerl)
        return; // boot_KelPerl reports it
    KelPerl_InitMethodSupport();
    // Perl's op checkers are the process's: wrapped once.
    if (!sHooksInstalled && KelPerl_Current()) {
        sHooksInstalled = true;
        dTHX;
        KelPerl_InstallMethodHooks(aTHX);
    }
}

void boot_KelPerl(pTHX_ CV *cv) {
    dVAR;
    // Croaks if the module's version or Perl's API differs from what this was built for; it also
    // declares `ax` and `items`, used below.
    dXSBOOTARGSXSAPIVERCHK;
    PERL_UNUSED_VAR(cv);
    PERL_UNUSED_VAR(items);
    KelPerl_MarkStarted();
    (void)KelPerl_BootState(aTHX);
    if (id pool = KelPerlObjC_EnsureBasePool())
        KelPerl_SetBasePool(pool);
    void *pool = KelPerlObjC_PushPool();
    KelPerl_Init();
    if (!ZNLang_KelPerl) {
        // The pool is popped before the croak, which leaves by longjmp and would skip any cleanup
        // after it.
        KelPerlObjC_PopPool(pool);
        Perl_croak(aTHX_ "the core refused the KelPerl language table");
    }
    registerXSubs(aTHX);
    KelPerlObjC_PopPool(pool);
    Perl_xs_boot_epilog(aTHX_ ax);
}

// Finds the directory a module was loaded from by removing its %INC key from its path:
// "Foo/Bar.pm" at "/lib/Foo/Bar.pm" gives "/lib". Null means it is not known.
extern "C" ZN_EXPORT char *KelPerl_ModuleDirectory(const char *name) {
    if (!ZNZone_Runtime)
        KelCore_Init();
    if (!name || !KelPerl_Current())
        return nullptr;
    dTHX;
    HV *inc = get_hv("main::INC", 0);
    if (!inc)
        return nullptr;
    size_t nameLength = strlen(name);
    SV **entry = hv_fetch(inc, name, static_cast<I32>(nameLength), 0);
    // An entry can be something other than a string, such as a reference left by an @INC hook, and
    // then names no path.
    if (!entry || !SvPOK(*entry))
        return nullptr;
    STRLEN length = 0;
    const char *path = SvPV_nomg_const(*entry, length);
    // The path must be longer than the name, or tail[-1] below would read before its start.
    if (length <= nameLength)
        return nullptr;
    const char *tail = path + length - nameLength;
    if (strncasecmp(tail, name, nameLength) != 0)
        return nullptr;
    if (tail[-1] != '/' && tail[-1] != '\\')
        return nullptr;
    return KelPerlObjC_ZoneCopy(path, static_cast<size_t>(tail - 1 - path));
}
