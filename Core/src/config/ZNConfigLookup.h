/*
 * The configuration lookup: the settings dictionary with the library root,
 * dollar expansion, framework folders under the root and information
 * property lists, and reads of stored settings.  One set of files compiled
 * into the core and into the Tcl runtime locator (which does not link the
 * core): each library has its own hidden copy and its own state.  The
 * core's exported ZNConfig_ and ZNRegistry_ functions forward to these.
 */
#ifndef KELCORE_ZNCONFIGLOOKUP_H
#define KELCORE_ZNCONFIGLOOKUP_H

#import <Foundation/Foundation.h>

#include <stddef.h>

namespace znconfig {

/* Longest value the configuration lookup can read (ZNCONFIG_VALUE_MAX). */
constexpr size_t kValueMax = 499;

/* The platform's root directory (NSOpenStepRootDirectory) as a lossy C string; kept. */
const char *nextRoot();
/* The default library root: GNUstep's Local domain Library folder; kept. */
NSString *rootGuess();
/*
 * The settings: "VARNEL_LIBRARY" from the stored domain "NSGlobalDomain"
 * or the default root, then every environment variable; built once.
 */
NSMutableDictionary *settings();
/* The settings entry "VARNEL_LIBRARY" with a leading tilde expanded, or nil. */
NSString *root();
/* "$NAME" and "${NAME}" replaced from `table` (autoreleased), or nil without a C string. */
NSMutableString *expand(NSString *text, NSDictionary *table);

/*
 * The folder `relativePath` under the library root, else under the folder
 * that holds the Frameworks folder of the library this code is compiled
 * into, else with a class its bundle's path (with advice on standard
 * error), else nil.
 */
NSString *libraryPath(const char *relativePath, Class cls);
/* "<dir>/Resources/<name>-linux.plist", else "-gnustep.plist", parsed; nil when missing or bad (logged). */
id plist(NSString *directory, NSString *name);

/* A stored domain's name (null: "System"), or nil for one that would leave the defaults folder. */
NSString *domainName(const char *domain);
/* The domain as stored now, read from its defaults file (so no pending defaults are saved). */
NSDictionary *storedDomain(NSString *domain);
/*
 * A stored domain for a run of look-ups: its file as it is when this is
 * made (read again only when it changed since the last look-up of the
 * domain), parsed only for a key its bytes name (a key written with
 * character escapes is not seen).
 */
class StoredDomain {
  public:
    explicit StoredDomain(NSString *domain);
    ~StoredDomain();
    StoredDomain(const StoredDomain &) = delete;
    StoredDomain &operator=(const StoredDomain &) = delete;
    /* [storedDomain(domain) objectForKey:key], autoreleased. */
    id objectForKey(NSString *key);

  private:
    NSData *bytes_ = nil;
    NSString *path_ = nil;
    NSString *name_ = nil;
};
/* A stored string value into `buffer` (zeroed first); null when missing, no string or too long. */
const char *readStored(const char *domain, const char *name, char *buffer, size_t size);
/* readStored into the calling thread's buffer of kValueMax + 1 bytes. */
const char *defaultValue(const char *domain, const char *name);

} // namespace znconfig

#endif
