// Test support: a Tcl interpreter with the bridge installed.
#ifndef KELTCL_TESTS_KELTCLTESTSUPPORT_H
#define KELTCL_TESTS_KELTCLTESTSUPPORT_H

#include <gtest/gtest.h>
#include <tcl.h>

#include <KelCore/ZNId.h>
#include <KelTcl/KelTcl.h>

#include <vector>

// A new interpreter with Tcl's library and the bridge installed; a failed
// installation fails the running test.
inline Tcl_Interp *KelTclTest_NewInterp() {
    Tcl_FindExecutable(nullptr);
    Tcl_Interp *interp = Tcl_CreateInterp();
    Tcl_Init(interp);
    if (KelTcl_Init(interp) != TCL_OK)
        ADD_FAILURE() << Tcl_GetStringResult(interp);
    return interp;
}

// The objects deallocated while the recorder runs (one test at a time).
namespace KelTclTestFreed {
inline std::vector<id> &objects() {
    static std::vector<id> list;
    return list;
}
inline void record(id object) { objects().push_back(object); }
inline void Start() {
    objects().clear();
    ZNId_AddDeallocObserver(record);
}
inline void Stop() { ZNId_RemoveDeallocObserver(record); }
// Forgets what was freed so far (an object freed since may reuse an address).
inline void Clear() { objects().clear(); }
inline bool Contains(id object) {
    for (id o : objects())
        if (o == object)
            return true;
    return false;
}
} // namespace KelTclTestFreed

#endif
