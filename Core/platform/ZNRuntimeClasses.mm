// Words of a class structure, and renaming and removing registered
// classes through libobjc's class table.

#include "ZNRuntimeClasses.h"
#include "ZNRuntime.h"
#include "ZNRuntimeMethods.h"
#include "ZNRuntimeMirrors.h"

#include <mutex>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

typedef void (*AddClassToHashFn)(Class);
AddClassToHashFn addClassToHash = nullptr;

// The sets below are never destroyed: threads may still rename and remove
// classes while the process exits.
std::mutex namesLock;
// Name texts of live table entries this layer owns; a spoiled text stays
// allocated for good since the runtime's entry keeps pointing at it.
std::unordered_set<const void *> &ownedNames = *new std::unordered_set<const void *>;
// Classes taken out of the table and not put back: objc_getClassList still lists them.
std::unordered_set<const void *> &removedClasses = *new std::unordered_set<const void *>;

// Never the first byte of a valid class name, so a spoiled entry matches nothing.
const char spoiledMark = '\x7f';

ZNRtClass *mutableView(Class cls) { return ZNRt_ClassMirror(cls); }

bool findInsertion() {
    addClassToHash = (AddClassToHashFn)ZNRt_RuntimeSymbol("__objc_add_class_to_hash");
    return addClassToHash != nullptr;
}

AddClassToHashFn insertion() {
    static const bool found = findInsertion();
    return found ? addClassToHash : nullptr;
}

bool isRegisteredClass(Class cls) {
    return cls && !class_isMetaClass(cls) && objc_lookUpClass(class_getName(cls)) == cls;
}

int selfTest() {
    if (!insertion())
        return 1;
    char name[64];
    snprintf(name, sizeof name, "__ZNRtClassProbe%ld", (long)getpid());
    Class probe = ZNRt_NewScratchClass(objc_lookUpClass("NSObject"), name);
    if (!probe)
        return 2;
    char renamed[80];
    snprintf(renamed, sizeof renamed, "%s_renamed", name);
    if (ZNRt_ClassTableRename(probe, renamed) || objc_lookUpClass(renamed) != probe ||
        objc_lookUpClass(name) || strcmp(class_getName(probe), renamed) ||
        strcmp(class_getName(object_getClass((id)probe)), renamed))
        return 2;
    if (ZNRt_ClassTableRemove(probe) || objc_lookUpClass(renamed))
        return 3;
    return 0;
}

} // namespace

extern "C" int ZNRt_ClassSelfTest(void) {
    static const int result = selfTest();
    return result;
}

extern "C" int ZNRt_SetInstanceSize(Class cls, size_t size) {
    if (!cls || class_isMetaClass(cls) || objc_lookUpClass(class_getName(cls)) == cls)
        return 1;
    mutableView(cls)->instanceSize = (long)size;
    return 0;
}

extern "C" int ZNRt_ClassInherits(Class cls, Class ancestor) {
    if (!ancestor)
        return 0;
    // A resolved class's superclass is read from the class itself: the
    // runtime's call resolves every class first.
    for (Class c = cls; c;) {
        if (c == ancestor)
            return 1;
        const ZNRtClass *view = mutableView(c);
        c = view->info & ZNRT_CLS_RESOLVED ? reinterpret_cast<Class>(view->superclass)
                                           : class_getSuperclass(c);
    }
    return 0;
}

extern "C" unsigned long ZNRt_ClassFlags(Class cls) {
    return cls ? mutableView(cls)->info & 0xffffUL : 0;
}

extern "C" const void *ZNRt_ClassDispatchTable(Class cls) {
    return cls ? mutableView(cls)->dtable : nullptr;
}

extern "C" int ZNRt_AdoptClassName(Class cls, const char *name) {
    if (!cls || !name || class_isMetaClass(cls) || objc_lookUpClass(class_getName(cls)) == cls)
        return 1;
    char *text = strdup(name);
    {
        std::lock_guard<std::mutex> guard(namesLock);
        ownedNames.insert(text);
    }
    mutableView(cls)->name = text;
    mutableView(cls)->isa->name = text;
    return 0;
}

extern "C" int ZNRt_ClassIsRenamable(Class cls) {
    if (!cls || class_isMetaClass(cls))
        return 0;
    std::lock_guard<std::mutex> guard(namesLock);
    return ownedNames.count(mutableView(cls)->name) != 0;
}

extern "C" int ZNRt_ClassTableRemove(Class cls) {
    if (!ZNRt_ClassIsRenamable(cls) || !isRegisteredClass(cls))
        return 1;
    char *entryName = const_cast<char *>(mutableView(cls)->name);
    // The class keeps a readable copy of its name; the entry's text is spoiled.
    char *copy = strdup(entryName);
    {
        std::lock_guard<std::mutex> guard(namesLock);
        ownedNames.erase(entryName);
        ownedNames.insert(copy);
        removedClasses.insert((const void *)cls);
    }
    mutableView(cls)->name = copy;
    mutableView(cls)->isa->name = copy;
    __atomic_store_n(entryName, spoiledMark, __ATOMIC_RELEASE);
    ZNRt_UnlinkFromSuperclass(cls);
    return 0;
}

extern "C" int ZNRt_ClassTableRename(Class cls, const char *newName) {
    AddClassToHashFn addClassToHash = insertion();
    if (!newName || !ZNRt_ClassIsRenamable(cls) || !addClassToHash)
        return 1;
    if (isRegisteredClass(cls) && ZNRt_ClassTableRemove(cls))
        return 1;
    char *text = strdup(newName);
    {
        std::lock_guard<std::mutex> guard(namesLock);
        ownedNames.insert(text);
    }
    // The insertion hands out a new class number; keep the old one.
    unsigned long classInfo = mutableView(cls)->info, metaInfo = mutableView(cls)->isa->info;
    mutableView(cls)->name = text;
    mutableView(cls)->isa->name = text;
    addClassToHash(cls);
    {
        std::lock_guard<std::mutex> guard(namesLock);
        removedClasses.erase((const void *)cls);
    }
    mutableView(cls)->info = classInfo;
    mutableView(cls)->isa->info = metaInfo;
    return 0;
}

extern "C" void ZNRt_ForEachRemovedClass(void (*function)(Class cls)) {
    std::vector<const void *> classes;
    {
        std::lock_guard<std::mutex> guard(namesLock);
        classes.assign(removedClasses.begin(), removedClasses.end());
    }
    for (const void *cls : classes)
        function((Class)cls);
}

extern "C" Class ZNRt_NewScratchClass(Class superclass, const char *name) {
    Class cls = objc_allocateClassPair(superclass, name, 0);
    if (!cls)
        return Nil;
    if (ZNRt_AdoptClassName(cls, name)) {
        objc_disposeClassPair(cls);
        return Nil;
    }
    objc_registerClassPair(cls);
    return cls;
}
