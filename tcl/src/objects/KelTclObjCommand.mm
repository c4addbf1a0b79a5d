// Object words as Tcl commands.  A word that the unknown handler found to
// be an object becomes a command of its text in the interpreter's global
// namespace, so that Tcl finds it at once the next time (and keeps it in
// the word) instead of failing its lookup, changing the word's type and
// running the unknown handler.
//
// A command is only a shortcut to what the unknown handler would do with
// the word: it reads the object from the word that called it (the value
// itself, or the entry that kept the object when the value changed type),
// and for an object's plain word ("@Class@address") also from its text.
// A plain word's command lasts while its object does (the name is the
// object's while it lives); a command named by the text an object gives
// itself goes with the canonical value it was made for.  Either goes at the
// thread's next send.  Whenever a command cannot read the word as the
// handler would (a word of text only, a freed object, a class after any
// class was renamed, options that change how names read), it deletes itself
// and the words are evaluated again, which reaches the handler as if it had
// never been.
#include "interp/KelTclPrivate.h"
#include "interp/KelTclThreads.h"
#include "objects/KelTclValuesPrivate.h"

#include <objc/runtime.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <KelCore/ZNClass.h>
#include <KelCore/ZNOptions.h>

namespace {

struct ObjectCommand {
    Tcl_Interp *interp;
    Tcl_Command token;
    void *key;        // the object of a plain word, else the canonical value; null once gone
    Class cls;        // the object's class when the command was made
    bool plain;       // the name is the object's plain word
    std::string name; // the word, without the leading "::"
    ObjectCommand *next = nullptr;
};

using CommandMap = std::unordered_map<void *, ObjectCommand *>;

} // namespace

// Each thread's commands, by the object (plain words) or the canonical
// value (other texts) they were made for, and those waiting for deletion.
struct KelTclObjCommands {
    CommandMap byObject;
    CommandMap byCanonical;
    std::unordered_set<ObjectCommand *> gone;
    // One bit a key of each map (its hash's top six bits) since the map was
    // last empty: a key whose bit is clear has no command, and the values
    // and objects that go by the thousand need no look-up of the map.
    uint64_t objectKeys = 0;
    uint64_t canonicalKeys = 0;
};

namespace {

uint64_t commandKeyBit(const void *key) {
    return uint64_t{1} << ((((uintptr_t)key >> 4) * 0x9E3779B97F4A7C15ull) >> 58);
}

} // namespace

void KelTclObjCommands_Free(KelTclObjCommands *commands) { delete commands; }

namespace {

// Plain names of objects are read as names only under these options.
bool plainNamesRead() { return !KelTcl_Config_CNamespace || KelTcl_Config_GlobalC; }

KelTclObjCommands *threadCommands() {
    KelTclThread *thread = KelTcl_FindThread();
    return thread ? thread->objCommands : nullptr;
}

void unlinkCommand(KelTclObjCommands *all, ObjectCommand *command) {
    if (!command->key)
        return;
    CommandMap &map = command->plain ? all->byObject : all->byCanonical;
    auto at = map.find(command->key);
    if (at == map.end())
        return;
    for (ObjectCommand **link = &at->second; *link; link = &(*link)->next)
        if (*link == command) {
            *link = command->next;
            break;
        }
    if (!at->second)
        map.erase(at);
}

void commandDeleted(ClientData data) {
    auto *command = static_cast<ObjectCommand *>(data);
    if (KelTclObjCommands *all = threadCommands()) {
        unlinkCommand(all, command);
        all->gone.erase(command);
    }
    delete command;
}

// Every command made for the key goes at the thread's next send: deleting
// one may run scripts (its delete traces), which a free or a deallocation
// must not.
void forget(CommandMap &map, void *key, KelTclObjCommands *all) {
    auto at = map.find(key);
    if (at == map.end())
        return;
    for (ObjectCommand *command = at->second; command; command = command->next) {
        command->key = nullptr;
        all->gone.insert(command);
    }
    map.erase(at);
}

// The words again, without the command: as the unknown handler reads them.
int evalWithout(ObjectCommand *command, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    std::vector<Tcl_Obj *> words(objv, objv + objc);
    for (Tcl_Obj *w : words)
        Tcl_IncrRefCount(w);
    Tcl_DeleteCommandFromToken(command->interp, command->token);
    int rc = Tcl_EvalObjv(interp, (int)words.size(), words.data(), 0);
    for (Tcl_Obj *w : words)
        Tcl_DecrRefCount(w);
    return rc;
}

// The canonical value of the object the word names, as the unknown handler
// would read it, or null.
Tcl_Obj *objectOf(ObjectCommand *command, Tcl_Obj *word, KelTclThread *thread) {
    if (word->typePtr == &KelTclObjectType)
        return KelTcl_Twin(word);
    if (Tcl_Obj *kept = KelTclRing_PeekIn(thread, word))
        return kept;
    // Text only: a plain word names its object while the object lives.
    id object = static_cast<id>(command->key);
    if (!command->plain || !object || !plainNamesRead())
        return nullptr;
    int length = 0;
    const char *text = Tcl_GetStringFromObj(word, &length);
    if ((size_t)length != command->name.size() ||
        memcmp(text, command->name.data(), (size_t)length) != 0 ||
        object_getClass(object) != command->cls)
        return nullptr;
    ZNDStrHolder err;
    return KelTclObject_Canonical(object, err.get());
}

int objectObjCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    auto *command = static_cast<ObjectCommand *>(data);
    KelTclThread *thread = KelTcl_Thread();
    KelTcl_DrainDeallocated(thread);
    Tcl_Obj *canonical = objc > 0 && !ZN_TRACING ? objectOf(command, objv[0], thread) : nullptr;
    id object = canonical ? KelTclObject_CanonicalId(canonical) : nil;
    // Freed objects and renamed classes read as the handler reads them.
    if (!canonical || KelTclObject_MarkerText(object) ||
        (KelTcl_TwinIsClass(canonical) && ZNClass_NameGeneration() != 0))
        return evalWithout(command, interp, objc, objv);
    // The word may be text that holds no value of the object: the canonical
    // value keeps the object for the length of the send, as a word's would.
    Tcl_IncrRefCount(canonical);
    ZNDStrHolder err;
    int rc =
        KelTcl_SendMessage(interp, object, nil, 0, objc, objv, KELTCL_SEND_MESSAGE_FORM, err.get());
    Tcl_DecrRefCount(canonical);
    return rc;
}

// A text that can be a command name of the global namespace as it is.
bool simpleName(const char *text, int length) {
    return length > 0 && length <= 200 && !memchr(text, ':', (size_t)length) &&
           strlen(text) == (size_t)length;
}

} // namespace

extern "C" void KelTclObjCommand_Make(Tcl_Interp *interp, Tcl_Obj *word) {
    if (!interp || !word || word->typePtr != &KelTclObjectType || !word->bytes ||
        !simpleName(word->bytes, word->length) || !plainNamesRead() || ZN_TRACING ||
        !KelTcl_InterpIsOwnedHere(interp))
        return;
    Tcl_Obj *canonical = KelTcl_Twin(word);
    id object = canonical ? KelTclObject_CanonicalId(canonical) : nil;
    if (!object || KelTclObject_MarkerText(object) ||
        (KelTcl_TwinIsClass(canonical) && ZNClass_NameGeneration() != 0))
        return;
    std::string name = std::string("::") + word->bytes;
    if (Tcl_FindCommand(interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY))
        return;
    KelTclThread *thread = KelTcl_Thread();
    if (!thread->objCommands)
        thread->objCommands = new KelTclObjCommands;
    bool plain = KelTclObject_IsCurrentWord(word) != 0;
    auto *command = new ObjectCommand{interp,
                                      nullptr,
                                      plain ? (void *)object : (void *)canonical,
                                      object_getClass(object),
                                      plain,
                                      std::string(word->bytes, (size_t)word->length)};
    command->token =
        Tcl_CreateObjCommand(interp, name.c_str(), objectObjCmd, command, commandDeleted);
    if (!command->token) {
        delete command;
        return;
    }
    CommandMap &map = plain ? thread->objCommands->byObject : thread->objCommands->byCanonical;
    (plain ? thread->objCommands->objectKeys : thread->objCommands->canonicalKeys) |=
        commandKeyBit(command->key);
    ObjectCommand *&head = map[command->key];
    command->next = head;
    head = command;
}

extern "C" void KelTclObjCommand_CanonicalGone(KelTclThread *thread, Tcl_Obj *canonical) {
    KelTclObjCommands *all = thread ? thread->objCommands : nullptr;
    if (!all || !(all->canonicalKeys & commandKeyBit(canonical)))
        return;
    if (all->byCanonical.empty())
        all->canonicalKeys = 0;
    else
        forget(all->byCanonical, canonical, all);
}

extern "C" void KelTclObjCommand_ObjectGone(KelTclThread *thread, id object) {
    KelTclObjCommands *all = thread ? thread->objCommands : nullptr;
    if (!all || !(all->objectKeys & commandKeyBit(object)))
        return;
    if (all->byObject.empty())
        all->objectKeys = 0;
    else
        forget(all->byObject, (void *)object, all);
}

bool KelTclObjCommand_AnyGone(KelTclThread *thread) {
    return thread && thread->objCommands && !thread->objCommands->gone.empty();
}

extern "C" void KelTclObjCommand_DeleteGone(void) {
    KelTclObjCommands *all = threadCommands();
    // A deletion frees its record and may run scripts that change the set.
    while (all && !all->gone.empty()) {
        ObjectCommand *command = *all->gone.begin();
        all->gone.erase(all->gone.begin());
        Tcl_DeleteCommandFromToken(command->interp, command->token);
    }
}
