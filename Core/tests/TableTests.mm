// The table-file reader: modes, errors and warnings, #include, __END__.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "LogCapture.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> calls;

int record(const char *key, const char *word, const char *third, ZNDStr *err) {
    calls.push_back(std::string(key) + "=" + word + (third ? std::string("|") + third : ""));
    if (!strcmp(word, "bad")) {
        ZNDStr_Append(err, "bad word", -1);
        return 1;
    }
    return 0;
}

class Table : public testing::Test {
  protected:
    void SetUp() override {
        calls.clear();
        const char *home = getenv("KEL_TEST_HOME");
        dir_ = std::string(home ? home : "/tmp") + "/tables";
        mkdir(dir_.c_str(), 0755);
        mkdir((dir_ + "/sub").c_str(), 0755);
    }
    std::string file(const std::string &name, const std::string &text) {
        std::string path = dir_ + "/" + name;
        FILE *f = fopen(path.c_str(), "w");
        fputs(text.c_str(), f);
        fclose(f);
        return path;
    }
    std::string dir_;
};

using Calls = std::vector<std::string>;

} // namespace

TEST_F(Table, ModesCallBackPerWordOrPerLine) {
    std::string text = "# comment\n\n   \n  key a b\nlonely\n\tother c\n";
    std::string path = file("modes.tab", text);
    ZNDStrHolder err;
    EXPECT_EQ(ZNTable_LoadFile(path.c_str(), ZNTableEachWord, record, &err), 0);
    EXPECT_EQ(calls, (Calls{"key=a", "key=b", "other=c"}));

    calls.clear();
    path = file("one.tab", "k v\nk2 v2\n");
    EXPECT_EQ(ZNTable_LoadFile(path.c_str(), ZNTableOneWord, record, &err), 0);
    EXPECT_EQ(calls, (Calls{"k=v", "k2=v2"}));

    calls.clear();
    path = file("third.tab", "k v\nk v w\n");
    EXPECT_EQ(ZNTable_LoadFile(path.c_str(), ZNTableOptionalThird, record, &err), 0);
    EXPECT_EQ(calls, (Calls{"k=v", "k=v|w"}));
    EXPECT_STREQ(err.c_str(), "");
}

TEST_F(Table, TooManyValues) {
    struct Case {
        int mode;
        const char *text;
        int badLine;
    } cases[] = {
        {ZNTableOneWord, "ok v\nk v w\n", 2},
        {ZNTableOneWord, "alone\n", 1},
        {ZNTableOptionalThird, "# c\nk a b c\n", 2},
        {ZNTableOptionalThird, "k\n", 1},
    };
    for (const Case &c : cases) {
        std::string path = file("many.tab", c.text);
        ZNDStrHolder err;
        EXPECT_EQ(ZNTable_LoadFile(path.c_str(), c.mode, record, &err), 1) << c.text;
        EXPECT_EQ(std::string(err.c_str()),
                  path + ":" + std::to_string(c.badLine) + ": too many values");
    }
}

TEST_F(Table, CallbackErrorsCarryFileAndLine) {
    std::string path = file("cb.tab", "k good\nk bad after\nk later\n");
    ZNDStrHolder err;
    EXPECT_EQ(ZNTable_LoadFile(path.c_str(), ZNTableEachWord, record, &err), 1);
    EXPECT_EQ(std::string(err.c_str()), path + ":2: bad word");
    EXPECT_EQ(calls, (Calls{"k=good", "k=bad"}));
}

TEST_F(Table, WarningModeReportsAndGoesOn) {
    std::string path = file("warn.tab", "k bad after\nk v w\nk last\n");
    for (bool withErr : {true, false}) {
        calls.clear();
        LogCapture log;
        ZNDStrHolder err;
        int result =
            withErr ? ZNTable_LoadFile(path.c_str(), ZNTableOneWord | ZNTableWarn, record, &err)
                    : ZNTable_LoadFile(path.c_str(), ZNTableOneWord, record, nullptr);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(calls, (Calls{"k=last"})) << "a bad line is skipped whole in mode 1";
        EXPECT_TRUE(log.contains("WARNING: " + path + ":1: too many values")) << log.text();
        EXPECT_TRUE(log.contains("WARNING: " + path + ":2: too many values")) << log.text();
        EXPECT_STREQ(err.c_str(), "");
    }
    calls.clear();
    LogCapture log;
    EXPECT_EQ(ZNTable_LoadFile(path.c_str(), ZNTableEachWord, record, nullptr), 0);
    EXPECT_EQ(calls, (Calls{"k=bad", "k=after", "k=v", "k=w", "k=last"}));
    EXPECT_TRUE(log.contains("WARNING: " + path + ":1: bad word")) << log.text();
}

TEST_F(Table, MissingFile) {
    ZNDStrHolder err;
    std::string path = dir_ + "/absent.tab";
    EXPECT_EQ(ZNTable_LoadFile(path.c_str(), 0, record, &err), 1);
    EXPECT_EQ(std::string(err.c_str()), "cannot open file '" + path + "'");
    LogCapture log;
    EXPECT_EQ(ZNTable_LoadFile(path.c_str(), 0, record, nullptr), 1);
    EXPECT_TRUE(log.contains("WARNING: cannot open file '" + path + "'"));
}

TEST_F(Table, IncludesRelativeToTheIncludingFile) {
    file("sub/inner.tab", "inner a\n");
    file("sub/angle.tab", "angle b\n");
    std::string absolute = file("abs.tab", "abs c\n");
    std::string main =
        file("sub/main.tab", "first x\n"
                             "#include \"inner.tab\"\n"
                             "#  include <angle.tab>\n"
                             "#include \"" +
                                 absolute +
                                 "\"\n"
                                 "#include inner.tab\n" // neither quoted nor bracketed: a comment
                                 "last y\n");
    ZNDStrHolder err;
    EXPECT_EQ(ZNTable_LoadFile(main.c_str(), 0, record, &err), 0) << err.c_str();
    EXPECT_EQ(calls, (Calls{"first=x", "inner=a", "angle=b", "abs=c", "last=y"}));
}

TEST_F(Table, BadAndFailingIncludes) {
    std::string path = file("badinc.tab", "#include \"open\nk v\n");
    ZNDStrHolder err;
    EXPECT_EQ(ZNTable_LoadFile(path.c_str(), 0, record, &err), 1);
    EXPECT_EQ(std::string(err.c_str()), path + ":1: bad #include");

    // A missing included file stops reading, also in warning mode.
    path = file("missinc.tab", "#include \"nowhere.tab\"\nk v\n");
    LogCapture log;
    EXPECT_EQ(ZNTable_LoadFile(path.c_str(), 0, record, nullptr), 1);
    EXPECT_TRUE(log.contains("WARNING: cannot open file '" + dir_ + "/nowhere.tab'")) << log.text();
    EXPECT_TRUE(calls.empty());
}

TEST_F(Table, SelfIncludeIsRefused) {
    std::string path = file("self.tab", "k v\n#include \"self.tab\"\n");
    ZNDStrHolder err;
    EXPECT_EQ(ZNTable_LoadFile(path.c_str(), 0, record, &err), 1);
    EXPECT_NE(std::string(err.c_str()).find("nested more than 16 deep"), std::string::npos)
        << err.c_str();
    EXPECT_EQ(calls.size(), 17u); // the file itself and sixteen levels

    LogCapture log;
    EXPECT_EQ(ZNTable_LoadFile(path.c_str(), 0, record, nullptr), 1);
    EXPECT_EQ(log.lines().size(), 1u) << log.text();
}

TEST_F(Table, EndMarkerAndPrinting) {
    std::string path = file("end.tab", "k v\n__END__ anything\nafter w\n");
    ZNDStrHolder err;
    EXPECT_EQ(ZNTable_LoadFile(path.c_str(), 0, record, &err), 0);
    EXPECT_EQ(calls, (Calls{"k=v"}));

    path = file("print.tab", "k v\nt a b\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZNTable_LoadFile(path.c_str(), ZNTableOptionalThird, nullptr, &err), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), path + ":1: k v \n" + path + ":2: t a b\n");

    FILE *open = fopen(path.c_str(), "r");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZNTable_ReadFile(open, nullptr, 10, ZNTableOneWord, nullptr, &err), 1);
    testing::internal::GetCapturedStdout();
    fclose(open);
    EXPECT_STREQ(err.c_str(), "?:12: too many values");
}

TEST_F(Table, TypedefDumpReadsBack) {
    KelCore_Init();
    ZNDStrHolder err;
    ASSERT_EQ(ZNTypedef_Define("FXRoundTrip", "{FXRT=iq}", 2, &err), 0);
    ASSERT_EQ(ZNTypedef_Define("FXRound trip", "^{FXRT=iq}", 2, &err), 0);
    std::string path = dir_ + "/typedefs.tab";
    FILE *out = fopen(path.c_str(), "w");
    ZNTypedef_Dump(out);
    fclose(out);

    // Every dumped line reads back as one key and one encoding.
    struct Back {
        static int line(const char *key, const char *word, const char *, ZNDStr *) {
            calls.push_back(std::string(key) + "=" + word);
            return 0;
        }
    };
    ASSERT_EQ(ZNTable_LoadFile(path.c_str(), ZNTableOneWord, Back::line, &err), 0) << err.c_str();
    size_t checked = 0;
    for (const std::string &call : calls) {
        std::string name = call.substr(1, call.find('=') - 1);
        for (char &c : name)
            if (c == '~')
                c = ' ';
        const char *encoding = ZNTypedef_Lookup(name.c_str());
        ASSERT_NE(encoding, nullptr) << call;
        EXPECT_EQ(call.substr(call.find('=') + 1), encoding);
        checked++;
    }
    EXPECT_NE(std::find(calls.begin(), calls.end(), "%FXRound~trip=^{FXRT=iq}"), calls.end());
    EXPECT_GE(checked, 2u);

    // A typedef table loads through the same reader.
    std::string table = file("plain.tdef", "FXLoaded {FXRT=iq}\n");
    EXPECT_EQ(ZNTypedef_LoadFile(table.c_str(), &err), 0) << err.c_str();
    EXPECT_STREQ(ZNTypedef_Lookup("FXLoaded"), "{FXRT=iq}");
}
