// The entries of the send cache, and what it remembers of script methods
// for the look-ups that want a method's record.
#pragma once

#include <KelCore/ZNFormatCheck.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/Bridge/ZNSend.h>

struct ZNFfiSig;

// An entry of a thread's cache of plain sends.
struct ZNSendCacheEntry {
    Class cls;
    SEL selector;
    ZNMethodDesc desc;
    bool recordFree;   // no script closure, no method record
    bool quiet;        // its last send inside a pool autoreleased nothing
    bool noisy;        // a check found it autoreleasing once it was quiet
    bool poolReceiver; // the receiver is an autorelease pool or its class
    unsigned sendsSinceCheck;
    // A script method's record as its look-up found it, while the records'
    // generation stays what it was; null when none is remembered.
    ZNMethodRecord *record;
    Class owner;
    unsigned long recordsGeneration;
    // What a send through the entry learnt of its method's signature (its
    // libffi description, whether it has a printf-style format): null and
    // -1 until the first such send.
    const ZNFfiSig *sig;
    signed char format;
    unsigned formatGeneration; // ZNFormat_Generation() when `format` was learnt
    ZNFormatSite site;
    // Whether its method is brief (ZNSendBrief.mm): 0, or the kind of its
    // selector; the language of the script methods its receivers' chain
    // holds (null: none), the records' generation of the decision, and the
    // class of the last argument found to fit a comparing method, with the
    // language of its chain.
    unsigned char brief;
    ZNLang *briefLang;
    unsigned long briefGeneration;
    Class briefArgClass;
    ZNLang *briefArgLang;
    // The language a look-up was found to meet no other's script methods
    // for, since the decision.
    ZNLang *briefOthersLang;
};

namespace znsend {

// The plain-send look-up of `selector` for `receiver` (of class `own`) as
// it was last found with its record, if the receiver's implementation is
// still the one found and no record has been entered or freed since: the
// description into *buffer, the owner class, its record and the record's
// list index.  False when the cache cannot answer.
bool cachedRecord(id receiver, Class own, SEL selector, ZNMethodDesc *buffer, Class *owner,
                  int *index, ZNMethodRecord **record);

// Remembers such a look-up; the method's record is not null, found while
// the records' generation was `generation` (ZNMethod_RecordsGeneration):
// a record entered or freed since leaves the look-up unremembered.
void rememberRecord(id receiver, SEL selector, const ZNMethodDesc *desc, Class owner,
                    ZNMethodRecord *record, unsigned long generation);

// Bracket a script method that Objective-C called: what sends autorelease
// while it runs stays for its caller's pool.
void incomingBegins();
void incomingEnds();

// Decides whether the entry's method is brief, which lets a send keep the
// sending language's lock around the call (ZNSendBrief.mm); the entry holds
// its class, selector and description.
void decideBrief(ZNSendCacheEntry &entry);
// Whether a send of `lang` through a brief entry keeps the language's lock:
// the decision still stands (decided again after script methods were
// entered or removed), the receiver's script methods are the sender's, and
// a comparing method's argument, in the call's arguments `args` of `sig`,
// fits as the receiver does.
bool keepsLock(ZNSendCacheEntry *entry, ZNLang *lang, const ZNFfiSig *sig, void **args);

// The word of the calling thread's send cache that holds its objects kept
// for places sends stored them in (ZNOutObjects.mm): null without a cache,
// unless `make` makes one.
void **outHoldsWord(bool make);
// Lets go of such a table (with the thread's cache).
void freeOutHolds(void *holds);

} // namespace znsend
