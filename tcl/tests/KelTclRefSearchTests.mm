// Reference search with the interpreters as holders: an object that Tcl
// holds lists the default Tcl interpreter among its referrers, until its
// last Tcl value goes.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include "KelTclTestSupport.h"

#include <KelCore/KelCore.h>
#include <KelTcl/KelTclValues.h>
#import <KelTcl/ZNKelTclInterp.h>

#include <string>

namespace {

bool holds(id interp, id object) {
    ZNHashTable result;
    ZNHash_Init(&result, ZNHASH_ONE_WORD_KEYS);
    ZNRef_FindReferrers(object, &result, ZNREF_INTERPRETERS);
    bool found = ZNHash_FindEntry(&result, interp) != nullptr;
    ZNHash_Delete(&result);
    return found;
}

TEST(KelTclRefSearch, DefaultInterpreterHoldsWhatTclHolds) {
    id interp = [ZNKelTclInterp getDefaultInterp];
    ASSERT_NE(interp, nil);
    NSObject *object = [[[NSObject alloc] init] autorelease];
    EXPECT_FALSE(holds(interp, object));

    ZNDStrHolder err;
    Tcl_Obj *value = KelTclObject_Canonical(object, err.get());
    ASSERT_NE(value, nullptr) << err.c_str();
    Tcl_IncrRefCount(value);
    EXPECT_TRUE(holds(interp, object));
    EXPECT_FALSE(holds(interp, [[[NSObject alloc] init] autorelease]));
    ZNDStrHolder names;
    ZNRef_List(object, "*", ZNREF_INTERPRETERS, names.get());
    EXPECT_NE(std::string(names.c_str()).find(ZNId_Name(interp)), std::string::npos)
        << names.c_str();

    // The table keeps an entry without a value once the Tcl value is freed.
    Tcl_DecrRefCount(value);
    ASSERT_EQ(KelTclObject_FindCanonical(object), nullptr);
    ASSERT_NE(KelTcl_HasIdEntry(object), 0);
    EXPECT_FALSE(holds(interp, object));
}

} // namespace
