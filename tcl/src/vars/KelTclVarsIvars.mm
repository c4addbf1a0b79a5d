// Instance variables of self as Tcl variables: the hooks, the traces that
// carry them on a stock Tcl, and the head command of method bodies.
#import <Foundation/Foundation.h>

#include "vars/KelTclVars.h"
#include "interp/KelTclPrivate.h"
#include "interp/KelTclThreads.h"
#include "objects/KelTclValuesPrivate.h"
#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNType.h>
#include <KelTcl/KelTclValues.h>

#include <objc/runtime.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

const char kHeadCommand[] = "::keltcl::__ivars__";
const char kHeadPrefix[] = "::keltcl::__ivars__ {";

// What one name is in one class; made once and never freed, because traces
// in live frames point at it.
struct IvarEntry {
    Class cls;
    std::string name;
    std::string type;
    long offset;
    int bit;
    bool found;
};

// Shared by every thread's interpreters: guarded, and never destroyed
// (other threads may still end while the process exits).
using EntryTable = std::unordered_map<Class, std::unordered_map<std::string, IvarEntry *>>;
std::mutex &sEntriesLock = *new std::mutex;
EntryTable &sEntries = *new EntryTable;

const IvarEntry *EntryFor(Class cls, const char *name) {
    std::lock_guard<std::mutex> guard(sEntriesLock);
    auto &byName = sEntries[cls];
    auto it = byName.find(name);
    if (it != byName.end())
        return it->second;
    IvarEntry *entry = new IvarEntry{cls, name, "", 0, 0, false};
    ZNIvarInfo info;
    if (ZNIvar_Find(cls, name, 0, &info)) {
        entry->found = true;
        entry->type = info.type ? info.type : "";
        entry->offset = info.offset;
        entry->bit = info.bit;
    }
    byName.emplace(entry->name, entry);
    return entry;
}

// The class whose instance variables self shows, or Nil: nil, no object and
// class objects (whose "instance variables" are the runtime's class record)
// show none.
Class HookedClass(id self) {
    if (!self || self == ZNID_FAILED)
        return Nil;
    Class cls = object_getClass(self);
    return class_isMetaClass(cls) ? Nil : cls;
}

// The entry for `name` (the hint's name when there is a hint) in self's
// class, or null when it is no ivar there.
const IvarEntry *Resolve(id self, const char *name, const IvarEntry *hint) {
    Class cls = HookedClass(self);
    if (!cls)
        return nullptr;
    if (hint && hint->cls == cls)
        return hint;
    const IvarEntry *entry = EntryFor(cls, hint ? hint->name.c_str() : name);
    return entry->found ? entry : nullptr;
}

// The text of a caught exception (any object can be raised).
const char *ReasonOf(id failure) {
    const char *text = [failure isKindOfClass:[NSException class]]
                           ? [[(NSException *)failure reason] UTF8String]
                           : [[failure description] UTF8String];
    return text ? text : "error";
}

// The message of the calling thread's last failed access.
std::string &ivarError() { return KelTcl_Thread()->ivarError; }

// Reads the ivar into a new value (reference count 0), or null with ivarError().
Tcl_Obj *Fetch(id self, const IvarEntry *entry) {
    Tcl_Obj *value = nullptr;
    KelTclDStr err;
    id failure = ZNGuard([&] {
        if (ZNCValue_Fetch(&err, KelTcl_Lang, &value, (char *)self + entry->offset,
                           entry->type.c_str(), (unsigned long)entry->bit))
            value = nullptr;
    });
    if (failure) {
        ivarError() = ReasonOf(failure);
        return nullptr;
    }
    if (!value && err.length() == 0)
        value = Tcl_NewObj();
    if (!value)
        ivarError().assign(err.text(), err.length());
    return value;
}

// Stores `value` into the ivar; false with ivarError().
bool Store(id self, const IvarEntry *entry, Tcl_Obj *value) {
    KelTclDStr err;
    int rc = 1;
    id failure = ZNGuard([&] {
        rc = ZNCValue_Store(&err, KelTcl_Lang, value, (char *)self + entry->offset,
                            entry->type.c_str(),
                            (unsigned long)entry->bit | ZNCONV_OWNED | ZNCONV_CYCLIC_POOL);
    });
    if (failure) {
        ivarError() = ReasonOf(failure);
        return false;
    }
    if (rc)
        ivarError().assign(err.text(), err.length());
    return rc == 0;
}

// The trace of one instance variable; client data is the entry of the class
// self had when it was set, rechecked at each access.
char *IvarTrace(ClientData data, Tcl_Interp *interp, const char *name1, const char *name2,
                int flags) {
    if ((flags & TCL_INTERP_DESTROYED) || !KelTcl_Config_HookIvars || name2)
        return nullptr;
    int scope = flags & (TCL_GLOBAL_ONLY | TCL_NAMESPACE_ONLY);
    id self = KelTcl_CurrentSelf(interp);
    const IvarEntry *entry = Resolve(self, name1, static_cast<const IvarEntry *>(data));
    if (!entry)
        return nullptr; // an ordinary variable for this self
    if (flags & TCL_TRACE_READS) {
        Tcl_Obj *value = Fetch(self, entry);
        if (!value)
            return const_cast<char *>(ivarError().c_str());
        Tcl_IncrRefCount(value);
        Tcl_SetVar2Ex(interp, name1, nullptr, value, scope);
        Tcl_DecrRefCount(value);
    } else if (flags & TCL_TRACE_WRITES) {
        Tcl_Obj *value = Tcl_GetVar2Ex(interp, name1, nullptr, scope);
        if (value && !Store(self, entry, value))
            return const_cast<char *>(ivarError().c_str());
    }
    return nullptr;
}

void Trace(Tcl_Interp *interp, const IvarEntry *entry, int scope) {
    Tcl_TraceVar2(interp, entry->name.c_str(), nullptr, scope | TCL_TRACE_READS | TCL_TRACE_WRITES,
                  IvarTrace, const_cast<IvarEntry *>(entry));
}

bool IsIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

// The distinct identifiers of a text, in order of first use, less `skip`.
std::vector<std::string> DistinctWords(const char *text, int length,
                                       const std::unordered_set<std::string> &skip) {
    std::vector<std::string> words;
    std::unordered_set<std::string> seen(skip);
    const char *end = text + (length < 0 ? (int)strlen(text) : length);
    for (const char *p = text; p < end;) {
        if (!IsIdentStart(*p) || (p > text && IsIdentChar(p[-1]))) {
            p++;
            continue;
        }
        const char *start = p;
        while (p < end && IsIdentChar(*p))
            p++;
        std::string word(start, p);
        if (seen.insert(word).second)
            words.push_back(word);
    }
    return words;
}

// The head's argument, kept parsed in the body's literal: the names, and
// those that are ivars of the class met last.
struct NameSet {
    std::vector<std::string> names;
    Class cls = Nil;
    std::vector<const IvarEntry *> traced;
};

void FreeNameSet(Tcl_Obj *obj) {
    delete static_cast<NameSet *>(obj->internalRep.twoPtrValue.ptr1);
    obj->typePtr = nullptr;
}
void DupNameSet(Tcl_Obj *from, Tcl_Obj *to);
int NameSetFromAny(Tcl_Interp *, Tcl_Obj *) { return TCL_ERROR; }

const Tcl_ObjType kNameSetType = {"KelTclIvarNames", FreeNameSet, DupNameSet, nullptr,
                                  NameSetFromAny};

void DupNameSet(Tcl_Obj *from, Tcl_Obj *to) {
    to->internalRep.twoPtrValue.ptr1 =
        new NameSet(*static_cast<NameSet *>(from->internalRep.twoPtrValue.ptr1));
    to->typePtr = &kNameSetType;
}

NameSet *NameSetOf(Tcl_Obj *obj) {
    if (obj->typePtr == &kNameSetType)
        return static_cast<NameSet *>(obj->internalRep.twoPtrValue.ptr1);
    int length = 0;
    const char *text = Tcl_GetStringFromObj(obj, &length);
    auto set = std::make_unique<NameSet>();
    set->names = DistinctWords(text, length, {});
    if (obj->typePtr && obj->typePtr->freeIntRepProc)
        obj->typePtr->freeIntRepProc(obj);
    obj->internalRep.twoPtrValue.ptr1 = set.release();
    obj->typePtr = &kNameSetType;
    return static_cast<NameSet *>(obj->internalRep.twoPtrValue.ptr1);
}

void EnsureHeadCommand(Tcl_Interp *interp) {
    if (!Tcl_FindCommand(interp, kHeadCommand, nullptr, TCL_GLOBAL_ONLY))
        Tcl_CreateObjCommand(interp, kHeadCommand, KelTcl_IvarsHeadObjCmd, nullptr, nullptr);
}

void Replace(Tcl_Obj **slot, Tcl_Obj *value) {
    if (*slot)
        Tcl_DecrRefCount(*slot);
    *slot = value;
    if (value)
        Tcl_IncrRefCount(value);
}

Tcl_Obj *const kHookError = reinterpret_cast<Tcl_Obj *>(-1);

} // namespace

extern "C" id KelTcl_CurrentSelf(Tcl_Interp *interp) {
    // The name is a Tcl value: each thread has its own.
    Tcl_Obj *&selfName = KelTcl_Thread()->selfName;
    if (!selfName) {
        selfName = Tcl_NewStringObj("self", -1);
        Tcl_IncrRefCount(selfName);
    }
    Tcl_Obj *value = Tcl_ObjGetVar2(interp, selfName, nullptr, 0);
    if (!value)
        return ZNID_FAILED;
    // A word used as a command keeps its type: its object is read where it was kept.
    if (value->typePtr != &KelTclObjectType)
        if (Tcl_Obj *kept = KelTclRing_Peek(value))
            if (!KelTcl_TwinIsClass(kept)) {
                id object = KelTclObject_CanonicalId(kept);
                return KelTclObject_MarkerText(object) ? ZNID_FAILED : object;
            }
    return KelTcl_GetIdFromObj(value, nullptr);
}

// Reads and writes of instance variables: shared checks, then the access with the caches.
static Tcl_Obj *HookAccess(Tcl_Interp *interp, const char *name, const char *element,
                           Tcl_Obj *value, int flags, bool write) {
    if (!KelTcl_Config_HookIvars || element || !name || !strcmp(name, "self"))
        return nullptr;
    if (write && !value)
        return nullptr;
    id self = KelTcl_CurrentSelf(interp);
    const IvarEntry *entry = Resolve(self, name, nullptr);
    if (!entry)
        return nullptr;
    if (flags & TCL_LEAVE_ERR_MSG)
        Tcl_ResetResult(interp);
    // The hook caches, the value last read and last written, are the thread's.
    KelTclThread *thread = KelTcl_Thread();
    Tcl_Obj **cache = write ? &thread->ivarLastWritten : &thread->ivarLastRead;
    Replace(cache, nullptr);
    Tcl_Obj *result = write ? (Store(self, entry, value) ? value : nullptr) : Fetch(self, entry);
    if (!result) {
        if (flags & TCL_LEAVE_ERR_MSG)
            Tcl_SetObjResult(interp,
                             Tcl_NewStringObj(ivarError().c_str(), (int)ivarError().size()));
        return kHookError;
    }
    Replace(cache, result);
    return result;
}

extern "C" Tcl_Obj *KelTcl_GetVarHook(Tcl_Interp *interp, const char *name, const char *element,
                                      int flags) {
    return HookAccess(interp, name, element, nullptr, flags, false);
}

extern "C" Tcl_Obj *KelTcl_SetVarHook(Tcl_Interp *interp, const char *name, const char *element,
                                      Tcl_Obj *value, int flags) {
    return HookAccess(interp, name, element, value, flags, true);
}

extern "C" int KelTcl_IvarsHeadObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                      Tcl_Obj *const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "names");
        return TCL_ERROR;
    }
    if (!KelTcl_Config_HookIvars)
        return TCL_OK;
    Class cls = HookedClass(KelTcl_CurrentSelf(interp));
    if (!cls)
        return TCL_OK;
    NameSet *set = NameSetOf(objv[1]);
    if (set->cls != cls) {
        set->traced.clear();
        for (const std::string &name : set->names) {
            const IvarEntry *entry = EntryFor(cls, name.c_str());
            if (entry->found)
                set->traced.push_back(entry);
        }
        set->cls = cls;
    }
    // Traces cost less here than links to shared traced variables would
    // (those need qualified lookups on every access).
    for (const IvarEntry *entry : set->traced)
        Trace(interp, entry, 0);
    return TCL_OK;
}

// The names a body's head traces: the body's words less its formals, self and _cmd.
static std::vector<std::string> HeadWords(const char *body, int length, Tcl_Obj *formals) {
    std::unordered_set<std::string> skip{"self", "_cmd"};
    int n = 0;
    Tcl_Obj **words = nullptr;
    if (formals && Tcl_ListObjGetElements(nullptr, formals, &n, &words) == TCL_OK)
        for (int k = 0; k < n; k++) {
            // A formal may be {name default}.
            Tcl_Obj *first = words[k];
            int m = 0;
            Tcl_Obj **parts = nullptr;
            if (Tcl_ListObjGetElements(nullptr, words[k], &m, &parts) == TCL_OK && m > 0)
                first = parts[0];
            skip.insert(Tcl_GetString(first));
        }
    return DistinctWords(body ? body : "", body ? length : 0, skip);
}

extern "C" void KelTclVars_BodyHead(Tcl_Interp *interp, const char *body, int length,
                                    Tcl_Obj *formals, ZNDStr *head) {
    std::vector<std::string> names = HeadWords(body, length, formals);
    if (interp)
        EnsureHeadCommand(interp);
    if (names.empty())
        return;
    ZNDStr_Append(head, kHeadPrefix, -1);
    for (size_t k = 0; k < names.size(); k++) {
        if (k)
            ZNDStr_Append(head, " ", 1);
        ZNDStr_Append(head, names[k].c_str(), (int)names[k].size());
    }
    ZNDStr_Append(head, "}; ", 3);
}

// The head's names with the answer for the class met last.
struct KelTclHeadNames {
    std::vector<std::string> names;
    Class cls = Nil;
    bool traces = false;
};

extern "C" KelTclHeadNames *KelTclVars_HeadNames(const char *body, int length, Tcl_Obj *formals) {
    std::vector<std::string> names = HeadWords(body, length, formals);
    if (names.empty())
        return nullptr;
    auto *kept = new KelTclHeadNames;
    kept->names = std::move(names);
    return kept;
}

extern "C" void KelTclVars_FreeHeadNames(KelTclHeadNames *names) { delete names; }

extern "C" int KelTclVars_HeadTraces(KelTclHeadNames *names, id self) {
    if (!names || !KelTcl_Config_HookIvars || !self || self == ZNID_FAILED)
        return 0;
    Class cls = object_getClass(self);
    if (names->cls != cls) {
        names->traces = false;
        // A class object shows none (HookedClass).
        for (size_t k = 0; !class_isMetaClass(cls) && k < names->names.size(); k++)
            if (EntryFor(cls, names->names[k].c_str())->found) {
                names->traces = true;
                break;
            }
        names->cls = cls;
    }
    return names->traces;
}

extern "C" Tcl_Obj *KelTclVars_PrepareBody(Tcl_Interp *interp, Tcl_Obj *body, Tcl_Obj *formals) {
    int length = 0;
    const char *text = Tcl_GetStringFromObj(body, &length);
    KelTclDStr head;
    KelTclVars_BodyHead(interp, text, length, formals, &head);
    Tcl_Obj *result = Tcl_NewStringObj(head.text(), head.length());
    Tcl_AppendToObj(result, text, length);
    return result;
}

extern "C" const char *KelTclVars_SkipHead(const char *text) {
    if (!text || strncmp(text, kHeadPrefix, sizeof kHeadPrefix - 1) != 0)
        return text;
    const char *end = strstr(text, "}; ");
    return end ? end + 3 : text;
}

extern "C" Tcl_Obj *KelTclVars_BindIvars(Tcl_Interp *interp, const char *code, int scopeFlags) {
    if (!interp || !code || !KelTcl_Config_HookIvars)
        return nullptr;
    Tcl_Obj *selfValue = Tcl_GetVar2Ex(interp, "self", nullptr, scopeFlags);
    Class cls = HookedClass(selfValue ? KelTcl_GetIdFromObj(selfValue, nullptr) : nil);
    if (!cls)
        return nullptr;
    Tcl_Obj *bound = nullptr;
    for (const std::string &name : DistinctWords(code, -1, {"self", "_cmd"})) {
        const IvarEntry *entry = EntryFor(cls, name.c_str());
        if (!entry->found)
            continue;
        // A variable of the scope keeps its meaning.
        if (Tcl_GetVar2Ex(interp, name.c_str(), nullptr, scopeFlags))
            continue;
        Trace(interp, entry, scopeFlags);
        if (!bound) {
            bound = Tcl_NewListObj(0, nullptr);
            Tcl_IncrRefCount(bound);
        }
        Tcl_ListObjAppendElement(nullptr, bound, Tcl_NewStringObj(name.c_str(), -1));
    }
    return bound;
}

extern "C" void KelTclVars_UnbindIvars(Tcl_Interp *interp, Tcl_Obj *names, int scopeFlags) {
    if (!names)
        return;
    int n = 0;
    Tcl_Obj **words = nullptr;
    Tcl_ListObjGetElements(nullptr, names, &n, &words);
    const int flags = scopeFlags | TCL_TRACE_READS | TCL_TRACE_WRITES;
    for (int k = 0; k < n; k++) {
        const char *name = Tcl_GetString(words[k]);
        // Every trace of ours on the name: its entry is the client data.
        ClientData data;
        while ((data = Tcl_VarTraceInfo2(interp, name, nullptr, scopeFlags, IvarTrace, nullptr)))
            Tcl_UntraceVar2(interp, name, nullptr, flags, IvarTrace, data);
        Tcl_UnsetVar2(interp, name, nullptr, scopeFlags);
    }
    Tcl_DecrRefCount(names);
}
