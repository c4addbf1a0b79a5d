// The class directory, renaming, removing and disposing of classes, and
// lookups that never answer a dead class.

#include "classes/ZNClassPrivate.h"
#include "ZNRuntimeClasses.h"

#include <KelCore/KelCore.h>

#include <atomic>
#include <mutex>
#include <string.h>
#include <unordered_set>
#include <vector>

namespace {

// Words, not Class: g++ cannot instantiate containers of Class in Objective-C++.
// Never destroyed: other threads may still free objects while the process exits.
std::mutex directoryLock;
std::unordered_set<const void *> &pendingClasses = *new std::unordered_set<const void *>;
std::unordered_set<const void *> &createdClasses = *new std::unordered_set<const void *>;
std::unordered_set<const void *> &deadClasses = *new std::unordered_set<const void *>;
std::atomic<unsigned long> nameGeneration{0};

bool contains(const std::unordered_set<const void *> &set, Class cls) {
    std::lock_guard<std::mutex> guard(directoryLock);
    return set.count((const void *)cls) != 0;
}

std::vector<void *> runtimeClasses() {
    int count = objc_getClassList(nullptr, 0);
    std::vector<void *> classes((size_t)count);
    count = objc_getClassList(reinterpret_cast<Class *>(classes.data()), count);
    classes.resize((size_t)(count < 0 ? 0 : count));
    return classes;
}

bool isInstance(Class cls) { return !ZNRt_IsClassObject(cls); }

void tellLanguages(Class cls, const char *oldName) {
    for (ZNLang *lang = ZNLang_First(); lang; lang = ZNLang_Next(lang))
        if (lang->classNameChanged)
            lang->classNameChanged(cls, oldName);
}

} // namespace

void ZNClassDir_NoteCreated(Class cls) {
    std::lock_guard<std::mutex> guard(directoryLock);
    pendingClasses.insert((const void *)cls);
    createdClasses.insert((const void *)cls);
}

void ZNClassDir_NoteRegistered(Class cls) {
    std::lock_guard<std::mutex> guard(directoryLock);
    pendingClasses.erase((const void *)cls);
}

bool ZNClassDir_IsPending(Class cls) { return contains(pendingClasses, cls); }
bool ZNClassDir_IsCreated(Class cls) { return contains(createdClasses, cls); }

void ZNClassDir_MarkDeadUnnamed(Class cls) {
    std::lock_guard<std::mutex> guard(directoryLock);
    deadClasses.insert((const void *)cls);
}

void ZNClassDir_MarkDead(Class cls) {
    ZNClassDir_MarkDeadUnnamed(cls);
    // A private per-object class ('@' name) is named by no class word.
    const char *name = class_getName(cls);
    if (!name || name[0] != '@')
        nameGeneration.fetch_add(1, std::memory_order_release);
}

extern "C" ZN_EXPORT int ZNClass_IsDead(Class cls) { return cls && contains(deadClasses, cls); }

extern "C" ZN_EXPORT unsigned long ZNClass_NameGeneration(void) {
    return nameGeneration.load(std::memory_order_acquire);
}

extern "C" ZN_EXPORT Class ZNClass_LookUp(const char *name) {
    if (!name)
        return Nil;
    Class cls = ZNRt_LookUpClass(name);
    return ZNClass_IsDead(cls) ? Nil : cls;
}

extern "C" ZN_EXPORT int ZNClass_Enumerate(void *data, ZNClassEnumFunction function,
                                           void *userData) {
    if (!function)
        return 0;
    // The table lists a renamed class once per name it had: answer it once.
    std::unordered_set<const void *> seen;
    for (void *word : runtimeClasses()) {
        Class cls = reinterpret_cast<Class>(word);
        if (ZNClass_IsDead(cls) || !seen.insert(word).second)
            continue;
        if (int result = function(data, cls, userData))
            return result;
    }
    return 0;
}

extern "C" ZN_EXPORT int ZNClass_Rename(Class cls, const char *newName, ZNDStr *err) {
    ZNMethodLockGuard guard;
    if (!cls) {
        ZNDStr_Append(err, "cannot rename Nil", -1);
        return 1;
    }
    if (ZNClass_CheckName(newName, "class", err))
        return 1;
    if (isInstance(cls)) {
        ZNDStr_Append(err, "cannot rename instance", -1);
        return 1;
    }
    if (class_isMetaClass(cls)) {
        ZNDStr_Append(err, "cannot rename metaclass", -1);
        return 1;
    }
    if (ZNRt_LookUpClass(newName)) {
        ZNDStr_VAppend(err, "class ", newName, " already exists", (char *)nullptr);
        return 1;
    }
    std::string oldName = class_getName(cls);
    if (oldName == "Object" || oldName == "NSObject") {
        ZNDStr_VAppend(err, "renaming class ", oldName.c_str(), " is not a good idea",
                       (char *)nullptr);
        return 1;
    }
    if (ZNClass_IsDead(cls)) {
        ZNDStr_VAppend(err, "class ", oldName.c_str(), " was removed", (char *)nullptr);
        return 1;
    }
    if (!ZNRt_ClassIsRenamable(cls)) {
        ZNDStr_VAppend(err, "class ", oldName.c_str(), " was not created at run time",
                       (char *)nullptr);
        return 1;
    }
    if (ZNClassDir_IsPending(cls)) {
        // Not in the table yet: only the pair's name changes.
        if (ZNRt_AdoptClassName(cls, newName)) {
            ZNDStr_VAppend(err, "cannot rename class ", oldName.c_str(), (char *)nullptr);
            return 1;
        }
    } else if (ZNRt_ClassTableRename(cls, newName)) {
        ZNDStr_VAppend(err, "cannot rename class ", oldName.c_str(), (char *)nullptr);
        return 1;
    }
    nameGeneration.fetch_add(1, std::memory_order_release);
    tellLanguages(cls, oldName.c_str());
    return 0;
}

extern "C" ZN_EXPORT int ZNClass_Remove(Class cls) {
    ZNMethodLockGuard guard;
    bool isClass = ZNRt_IsClassObject(cls) && !class_isMetaClass(cls);
    ZNAssert(isClass);
    if (!isClass)
        return 1;
    if (ZN_TRACING) {
        Class superclass = class_getSuperclass(cls);
        ZNTraceLog("removing class %s:%s", class_getName(cls),
                   superclass ? class_getName(superclass) : "Nil");
    }
    for (void *word : runtimeClasses()) {
        Class other = reinterpret_cast<Class>(word);
        if (class_getSuperclass(other) == cls && !ZNClass_IsDead(other)) {
            ZNAssert(!"class still has subclasses");
            return 1;
        }
    }
    if (ZNClass_IsDead(cls))
        return 0;
    if (ZNClassDir_IsPending(cls) || ZNRt_ClassTableRemove(cls))
        return 1;
    ZNClassDir_MarkDead(cls);
    return 0;
}

extern "C" ZN_EXPORT void ZNClass_Dispose(Class cls) {
    ZNMethodLockGuard guard;
    if (!ZNClassDir_IsCreated(cls))
        return;
    if (ZNClassDir_IsPending(cls)) {
        {
            std::lock_guard<std::mutex> guard(directoryLock);
            pendingClasses.erase((const void *)cls);
            createdClasses.erase((const void *)cls);
        }
        objc_disposeClassPair(cls);
        return;
    }
    // A registered class can never be freed: the runtime keeps pointing at it.
    if (!ZNClass_IsDead(cls) && ZNRt_ClassTableRemove(cls) == 0)
        ZNClassDir_MarkDead(cls);
}

extern "C" ZN_EXPORT void ZNClass_DisposePerObjectClass(Class cls) {
    ZNMethodLockGuard guard;
    if (!ZNRt_IsClassObject(cls) || class_isMetaClass(cls) || class_getName(cls)[0] != '@' ||
        ZNClass_IsDead(cls))
        return;
    ZNMethod_RemoveLists(object_getClass((id)cls), nullptr, nullptr, nullptr);
    ZNMethod_RemoveLists(cls, nullptr, nullptr, nullptr);
    if (ZNClassDir_IsCreated(cls))
        ZNClass_Dispose(cls);
    else
        ZNClassDir_MarkDead(cls);
}
