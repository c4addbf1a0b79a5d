// The one embedded interpreter of the host tests, started with the bridge
// loaded (KelPerlHostTests.cpp), and helpers shared by the host test files.
#ifndef KELPERL_TEST_PERL_H
#define KELPERL_TEST_PERL_H

#define PERL_NO_GET_CONTEXT
#include <EXTERN.h>
#include <XSUB.h>
#include <perl.h>

#include <KelCore/ZNDStr.h>

#include <string>

PerlInterpreter *KelPerlTest_Perl();

struct KelPerlTestMessage {
    ZNDStr text;
    KelPerlTestMessage() { ZNDStr_Init(&text); }
    ~KelPerlTestMessage() { ZNDStr_Clear(&text); }
    KelPerlTestMessage(const KelPerlTestMessage &) = delete;
    KelPerlTestMessage &operator=(const KelPerlTestMessage &) = delete;
    std::string str() {
        const char *s = ZNDStr_String(&text);
        return s ? s : "";
    }
};

#endif
