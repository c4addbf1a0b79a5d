// What the framework's own files share.
#pragma once

#import <KelAppKit/KelAppKit.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNOptions.h>

// Keeps the framework's own objects out of the object registry while alive.
class ZNUnregisteredScope {
  public:
    ZNUnregisteredScope() : saved_(ZNOpt_RegisterAllIds) { ZNOpt_RegisterAllIds = 0; }
    ~ZNUnregisteredScope() { ZNOpt_RegisterAllIds = saved_; }
    ZNUnregisteredScope(const ZNUnregisteredScope &) = delete;
    ZNUnregisteredScope &operator=(const ZNUnregisteredScope &) = delete;

  private:
    unsigned char saved_;
};

// An autorelease pool for the life of a scope.
class ZNPoolScope {
  public:
    ZNPoolScope() : pool_([[NSAutoreleasePool alloc] init]) {}
    ~ZNPoolScope() { [pool_ release]; }
    ZNPoolScope(const ZNPoolScope &) = delete;
    ZNPoolScope &operator=(const ZNPoolScope &) = delete;

  private:
    NSAutoreleasePool *pool_;
};

// The platform's own application class (under NSResponder), where the
// framework installs its replacements.
Class KelAppKit_PlatformApplicationClass(void);

// The nib "<OS>_<name>", else "<name>", owned by the application: the
// program's own copy (its main bundle) first, else the platform's lookup
// from the bundle of the application's class.
bool KelAppKit_LoadApplicationNib(NSString *nibName, id application);

// The nib being instantiated: installs the container's awake replacement
// once; the loaded counterpart of an archived object (the object itself
// when it has none).
void ZNNib_InstallObjectData(void);
id ZNNib_InstantiatedObject(id object);

// A file beside a nib: `name` must be a plain file name (no '/', no leading
// '.'); the path is <nib>/<name>.<extension>, standardised and absolute.
bool KelAppKit_IsPlainFileName(NSString *name);
NSString *KelAppKit_PathBesideNib(NSString *nib, NSString *name, NSString *extension);

// In a test run (KEL_TEST_UNIQUE_NAME), the process takes a name of its own
// before its application launches; once per process.
void KelAppKit_TakeTestName(void);

// Drops on the script views (the command text and the editor): the object,
// string and file-name types; whether a drag offers one; the operation the
// source allows; the text a drop inserts (the object's identifier text for
// a live object, which is also answered in `object`), nil for none.
NSArray *KelAppKit_TextDropTypes(void);
bool KelAppKit_OffersTextDrop(id<NSDraggingInfo> info);
NSDragOperation KelAppKit_TextDropOperation(id<NSDraggingInfo> info);
NSString *KelAppKit_TextForDrop(id<NSDraggingInfo> info, id *object);

// Writes `data` into `path` atomically, readable and writable by its user
// only (mode 0600 from the first byte on): a new file beside it, renamed
// over it.  NO when it could not be written (the old file stays).
BOOL KelAppKit_WritePrivateFile(NSString *path, NSData *data);

// The environment as shown to people, one "NAME=value" a line, with the
// values of names that look secret (PASS, AUTH, CREDENTIAL, COOKIE, PRIVATE,
// KEY, TOKEN, SECRET, BEARER, a final _PWD) and of values holding a password inside
// a URL shown as "(hidden)".
bool KelAppKit_LooksSecret(const char *name, size_t length, const char *value);
NSString *KelAppKit_ShownEnvironment(void);
