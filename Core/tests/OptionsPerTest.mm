// Every test of the core starts with the options the previous one found:
// whatever a test sets is put back when it ends.
#include <gtest/gtest.h>

#include <KelCore/KelCore.h>

#include <string.h>

namespace {

struct Options {
    unsigned char bytes[23];
    int maxHistory;
    int maxRecursion;
    int preprocess[3];
};

int *const preprocessOptions[] = {&ZNOpt_PreprocessMaxOutput, &ZNOpt_PreprocessMaxMemory,
                                  &ZNOpt_PreprocessTimeout};

unsigned char *const byteOptions[] = {
    &ZNOpt_RegisterAllIds,
    &ZNOpt_KeepAroundIds,
    &ZNOpt_Expert,
    &ZNOpt_Verbose,
    &ZNOpt_Warn,
    &ZNOpt_ExhaustiveReferenceSearch,
    &ZNOpt_ClassRedefineOk,
    &ZNOpt_ProtocolRedefineOk,
    &ZNOpt_CheckMethodDescription,
    &ZNOpt_RuntimeTypeCheck,
    &ZNOpt_BadObjectCheck,
    &ZNOpt_Trace,
    &ZNOpt_LeakWarn,
    &ZNOpt_MethodVarargsOk,
    &ZNOpt_ForgetObjCOk,
    &ZNOpt_SelectorAutoCollect,
    &ZNOpt_LookupSymbolName,
    &ZNOpt_SaveHistory,
    &ZNOpt_BlastCache,
    &ZNOpt_MallocAutoreleased,
    &ZNOpt_LanguageSubdirectoryInBundle,
    &ZNOpt_CatchExceptionsInSendEvent,
    &ZNOpt_TrustVarargFunctions,
};
static_assert(sizeof byteOptions / sizeof byteOptions[0] == sizeof(Options::bytes),
              "one byte each");

class RestoreOptions : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override {
        for (size_t i = 0; i < sizeof saved_.bytes; i++)
            saved_.bytes[i] = *byteOptions[i];
        saved_.maxHistory = ZNOpt_MaxHistory;
        saved_.maxRecursion = ZNOpt_MaxRecursion;
        for (int i = 0; i < 3; i++)
            saved_.preprocess[i] = *preprocessOptions[i];
    }
    void OnTestEnd(const testing::TestInfo &) override {
        for (size_t i = 0; i < sizeof saved_.bytes; i++)
            *byteOptions[i] = saved_.bytes[i];
        ZNOpt_MaxHistory = saved_.maxHistory;
        ZNOpt_MaxRecursion = saved_.maxRecursion;
        for (int i = 0; i < 3; i++)
            *preprocessOptions[i] = saved_.preprocess[i];
    }
    Options saved_;
};

// Registered before main runs; GoogleTest owns the listener.
const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new RestoreOptions);
    return true;
}();

} // namespace
