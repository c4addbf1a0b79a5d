// Syntax errors and their lines, the error limit, the name table, the
// parser stack limit, reading across line-buffer refills, the text
// scanners, and the C preprocessor.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "LogCapture.h"
#include "TestLang.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string home() {
    const char *h = getenv("KEL_TEST_HOME");
    std::string dir = h ? h : "/tmp";
    mkdir(dir.c_str(), 0700);
    return dir;
}

void writeFile(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

class ParserErrors : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        // The preprocessor's temporary files stay inside the build tree.
        setenv("TMPDIR", home().c_str(), 1);
    }

    std::string errors(const char *text) {
        ZNDStrHolder result;
        EXPECT_EQ(ZNParse_Declarations(TestLang_Table(), nullptr, text, nullptr, &result, 0), 1)
            << text;
        return result.c_str();
    }
};

TEST_F(ParserErrors, SyntaxErrorsNameTheirLineAndToken) {
    // A line marker gives the file name and line of what follows it.
    EXPECT_EQ(errors("# 1 \"f.h\"\nint a;\n\nint b c;\nint ok;\n"),
              "parse error at f.h:3 near token \"c\"\n");
    EXPECT_EQ(errors("int a;\nint ) b;\n"), "parse error in line 2 near token \")\"\n");
    // Recovery goes on after the next ';' and reports each error; an error in
    // the very first declaration ends the parse.
    EXPECT_EQ(errors("int 0; int x; char 2;"), "parse error in line 1 near token \"0\"\n");
    EXPECT_EQ(errors("int w; int 1; int x; char 2;"),
              "parse error in line 1 near token \"1\"\nparse error in line 1 near token \"2\"\n");
    // Of a kept comment only its opening is shown; long tokens are cut at 50.
    EXPECT_EQ(errors("int w; /*TestLang: body */ int x;"),
              "parse error in line 1 near token \"/*\"\n");
    std::string longName(60, 'n');
    EXPECT_EQ(errors(("int w; int " + longName + " " + longName + ";").c_str()),
              "parse error in line 1 near token \"" + longName.substr(0, 50) + "\"\n");
}

TEST_F(ParserErrors, TheErrorLimitStopsTheParse) {
    std::string text = "int first;\n";
    // Bison reports an error only after three tokens were read since the last.
    for (int i = 0; i < 30; i++)
        text += "int a b;\n";
    std::string result = errors(text.c_str());
    int lines = 0;
    for (char c : result)
        lines += c == '\n';
    EXPECT_EQ(lines, 21);
    EXPECT_NE(result.find("parse error in line 21 near token \"b\"\ntoo many errors, exiting...\n"),
              std::string::npos)
        << result;
}

TEST_F(ParserErrors, DefinitionsBeforeAnErrorStay) {
    ZNDStrHolder result;
    EXPECT_EQ(ZNParse_Declarations(TestLang_Table(), nullptr, "typedef int PEKept; int 1;", nullptr,
                                   &result, ZNPARSE_DEFINE_TYPEDEFS),
              1);
    EXPECT_STREQ(ZNTypedef_Lookup("PEKept"), "i");
}

TEST_F(ParserErrors, NameTableEntries) {
    ZNParseContext *ctx = ZNParse_NewContext("", nullptr, nullptr);
    ASSERT_TRUE(ctx);
    ZNDStrHolder err;
    // Fixed keywords stay what they are.
    EXPECT_EQ(ZNParse_DefineToken(ctx, ZNTOK_IDENTIFIER, "id", nullptr, 1, &err), 0);
    // Plain keywords cannot change kind.
    EXPECT_EQ(ZNParse_DefineToken(ctx, ZNTOK_TYPENAME, "struct", "i", 1, &err), 1);
    EXPECT_STREQ(err.c_str(), "token `struct' #273 already exist");
    // A name entered with flag 1 changes kind with a warning.
    EXPECT_EQ(ZNParse_DefineToken(ctx, ZNTOK_CLASSNAME, "Thing", nullptr, 1, &err), 0);
    LogCapture log;
    EXPECT_EQ(ZNParse_DefineToken(ctx, ZNTOK_TYPENAME, "Thing", "i", 1, &err), 0);
    EXPECT_TRUE(log.contains("WARNING: token `Thing' #285 already exist; newtype=#265"))
        << log.text();
    ZNParse_FreeContext(ctx);
    EXPECT_FALSE(ZNParse_NewContext(nullptr, nullptr, nullptr));
}

TEST_F(ParserErrors, DeepNestingOverflowsTheParserStack) {
    std::string deep = "int " + std::string(10050, '(') + "x" + std::string(10050, ')') + ";";
    ZNParseContext *ctx = ZNParse_NewContext(deep.c_str(), nullptr, nullptr);
    EXPECT_EQ(ZNParse_Run(ctx), 2);
    EXPECT_STREQ(ZNParse_Messages(ctx), "parse error in line 1 near token \"(\"\n");
    ZNParse_FreeContext(ctx);
    std::string fine = "int " + std::string(500, '(') + "x" + std::string(500, ')') + ";";
    ctx = ZNParse_NewContext(fine.c_str(), nullptr, nullptr);
    EXPECT_EQ(ZNParse_Run(ctx), 0);
    ZNParse_FreeContext(ctx);
}

TEST_F(ParserErrors, FilesAreReadAcrossLineBufferRefills) {
    // Tokens and a comment straddle the 999-character reads of the line buffer.
    std::string path = home() + "/long.h";
    std::string text = std::string(990, ' ') + "int straddling_name; /*" + std::string(1500, '*') +
                       "*/ double after;\n" + std::string(2000, ' ') + "char last;\n";
    writeFile(path, text);
    ZNDStrHolder result;
    ASSERT_EQ(ZNParse_Declarations(TestLang_Table(), path.c_str(), nullptr, nullptr, &result,
                                   ZNPARSE_LIST),
              0)
        << result.c_str();
    EXPECT_STREQ(result.c_str(), "$straddling_name i\n$after d\n$last c\n");
    ZNDStrHolder missing;
    EXPECT_EQ(
        ZNParse_Declarations(TestLang_Table(), "/nonexistent/x.h", nullptr, nullptr, &missing, 0),
        1);
    EXPECT_STREQ(missing.c_str(), "cannot open /nonexistent/x.h for reading");
}

TEST_F(ParserErrors, TextScanners) {
    const char *t = "::ns::name::more rest";
    EXPECT_EQ(ZNText_SkipIdentifier(t, 1), t + 10);
    const char *twice = "a::b::c";
    EXPECT_EQ(ZNText_SkipIdentifier(twice, 0), twice + 1);
    EXPECT_EQ(ZNText_SkipIdentifier(twice, 1), twice + 4);
    const char *plain = "abc_1(x)";
    EXPECT_EQ(ZNText_SkipIdentifier(plain, 0), plain + 5);
    const char *digits = "9abc";
    EXPECT_EQ(ZNText_SkipIdentifier(digits, 1), digits);
    const char *spaced = "  \t x";
    EXPECT_EQ(ZNText_SkipSpace(spaced), spaced + 4);
    const char *commented = " /* a */ // b\n# define c\n  int";
    EXPECT_STREQ(ZNText_SkipSpaceAndComments(commented), "int");
    const char *group = "(a, (b), <c>, [d], {e})) tail";
    EXPECT_STREQ(ZNText_SkipToClosing(group + 1, ')'), ")) tail");
    EXPECT_EQ(ZNText_SkipToClosing("(never", ')'), nullptr);
    const char *back = "f(a, (b), c";
    EXPECT_EQ(ZNText_SkipBackToOpening(back, back + strlen(back) - 1, '('), back + 1);
    EXPECT_EQ(ZNText_SkipBackToOpening(back + 2, back + strlen(back) - 1, '('), nullptr);
}

TEST_F(ParserErrors, PreprocessingPassesOnlyPreprocessorOptions) {
    std::string dir = home();
    LogCapture log;
    ZNDStrHolder out, err;
    ASSERT_EQ(ZNParse_PreprocessString("#ifdef WIDE\nint a[N];\n#endif\n", &out,
                                       "-DWIDE -D N=3 -MMD -MP -fPIC -I. -std=c99", &err),
              0)
        << err.c_str();
    EXPECT_NE(std::string(out.c_str()).find("int a[3];"), std::string::npos) << out.c_str();
    EXPECT_TRUE(log.contains("preprocessor options dropped: -MMD -MP -fPIC")) << log.text();

    // The preprocessor's complaints come back as the error text.
    ZNDStrHolder out2, err2;
    EXPECT_EQ(ZNParse_PreprocessString("#error stop here\n", &out2, nullptr, &err2), 1);
    EXPECT_NE(std::string(err2.c_str()).find("stop here"), std::string::npos) << err2.c_str();
}

// Only the entries of `dir` other than "." and "..".
std::vector<std::string> entriesOf(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// The preprocessor reads and writes through pipes: no file appears in
// TMPDIR, and a TMPDIR that does not exist is no obstacle.
TEST_F(ParserErrors, PreprocessingMakesNoTemporaryFiles) {
    std::string dir = home() + "/pp-temp";
    mkdir(dir.c_str(), 0700);
    std::string header = home() + "/pp-temp.h";
    writeFile(header, "#ifdef WIDE\nlong wide(long);\n#endif\n#warning careful\n");
    const char *saved = getenv("TMPDIR");
    std::string savedText = saved ? saved : "";
    for (std::string tmp : {dir, dir + "/missing"}) {
        SCOPED_TRACE(tmp);
        setenv("TMPDIR", tmp.c_str(), 1);
        ZNDStrHolder out, err;
        ASSERT_EQ(ZNParse_PreprocessFile(header.c_str(), &out, "-DWIDE", &err), 0) << err.c_str();
        std::string text = out.c_str();
        EXPECT_NE(text.find("long wide(long);"), std::string::npos) << text;
        // The line markers name the header, for the parser's messages.
        EXPECT_NE(text.find("\"" + header + "\""), std::string::npos) << text;
        EXPECT_NE(std::string(err.c_str()).find("careful"), std::string::npos) << err.c_str();

        // Text larger than a pipe holds, while the output comes back.
        std::string many = "#define N 3\n";
        for (int i = 0; i < 100000; i++)
            many += "int a" + std::to_string(i) + "[N];\n";
        ZNDStrHolder out2, err2;
        ASSERT_EQ(ZNParse_PreprocessString(many.c_str(), &out2, nullptr, &err2), 0) << err2.c_str();
        EXPECT_NE(std::string(out2.c_str()).find("int a99999[3];"), std::string::npos);

        std::string output = home() + "/pp-temp.i";
        ZNDStrHolder err3;
        ASSERT_EQ(ZNParse_Preprocess(header.c_str(), output.c_str(), nullptr, &err3), 0);
        EXPECT_NE(readFile(output).find("\"" + header + "\""), std::string::npos);
        EXPECT_NE(std::string(err3.c_str()).find("careful"), std::string::npos);
        EXPECT_TRUE(entriesOf(dir).empty());
    }

    // A failure leaves the output as it was.
    writeFile(header, "int before;\n#error stop here\n");
    ZNDStrHolder none, err4;
    ZNDStr_Append(none.get(), "kept", -1);
    EXPECT_EQ(ZNParse_PreprocessFile(header.c_str(), &none, nullptr, &err4), 1);
    EXPECT_NE(std::string(err4.c_str()).find("stop here"), std::string::npos) << err4.c_str();
    EXPECT_STREQ(none.c_str(), "kept");
    EXPECT_TRUE(entriesOf(dir).empty());

    if (saved)
        setenv("TMPDIR", savedText.c_str(), 1);
    else
        unsetenv("TMPDIR");
    rmdir(dir.c_str());
}

// A preprocessor that writes too much, grows too large or never ends is
// killed, with the compiler it started, and its bound is the error.
TEST_F(ParserErrors, PreprocessorOutputMemoryAndTimeAreBounded) {
    std::string dir = home();
    std::string fifo = dir + "/pp-never.fifo";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // About 2 MB of output from a few lines.
    std::string explosion =
        "#define A0 "
        "0123456789012345678901234567890123456789012345678901234567890123456789\n";
    for (int i = 1; i <= 4; i++) {
        explosion += "#define A" + std::to_string(i);
        for (int k = 0; k < 10; k++)
            explosion += " A" + std::to_string(i - 1);
        explosion += "\n";
    }
    explosion += "A4\nA4\nA4\n";
    struct Case {
        const char *name;
        std::string text;
        int *option;
        int bound;
        const char *message;
    } cases[] = {
        {"output", explosion, &ZNOpt_PreprocessMaxOutput, 1,
         "preprocessor output too large: more than 1 MB (ZNPreprocessMaxOutput)"},
        {"memory", "#include \"/dev/zero\"\n", &ZNOpt_PreprocessMaxMemory, 128,
         "preprocessor memory too large: more than 128 MB (ZNPreprocessMaxMemory)"},
        {"time", "#include \"" + fifo + "\"\n", &ZNOpt_PreprocessTimeout, 1,
         "preprocessor timed out after 1 s (ZNPreprocessTimeout)"},
    };
    std::string header = dir + "/pp-bounds.h", output = dir + "/pp-bounds.i";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(header, c.text);
        *c.option = c.bound;
        ZNDStrHolder err;
        EXPECT_EQ(ZNParse_Preprocess(header.c_str(), output.c_str(), nullptr, &err), 1);
        EXPECT_STREQ(err.c_str(), c.message);
        struct stat info;
        ASSERT_EQ(stat(output.c_str(), &info), 0);
        EXPECT_LE(info.st_size, 1 << 20);
    }
    // Nobody reads the FIFO any more: the compiler went with the driver.
    bool readerGone = false;
    for (int i = 0; i < 200 && !readerGone; i++) {
        int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        readerGone = writer < 0 && errno == ENXIO;
        if (writer >= 0)
            close(writer);
        usleep(10000);
    }
    EXPECT_TRUE(readerGone) << "the preprocessor still reads " << fifo;
    unlink(fifo.c_str());
}

TEST_F(ParserErrors, FileNamesAndOptionsAreNeverShellText) {
    std::string dir = home();
    std::string marker = dir + "/pwned";
    unlink(marker.c_str());
    std::string output = dir + "/out.i";
    ZNDStrHolder err;
    std::string evil = dir + "/x.h; touch " + marker + " #";
    EXPECT_EQ(ZNParse_Preprocess(evil.c_str(), output.c_str(), ("-I`touch " + marker + "`").c_str(),
                                 &err),
              1);
    EXPECT_FALSE(exists(marker));
    std::string evil2 = dir + "/$(touch " + marker + ").h";
    EXPECT_EQ(ZNParse_Preprocess(evil2.c_str(), output.c_str(), "-D'x;touch y'", &err), 1);
    EXPECT_FALSE(exists(marker));

    // A file whose name reads like an option is still a file.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    writeFile(dir + "/-DDASHED", "DASHED\n");
    ZNDStrHolder err2;
    ASSERT_EQ(ZNParse_Preprocess("-DDASHED", output.c_str(), nullptr, &err2), 0) << err2.c_str();
    EXPECT_NE(readFile(output).find("DASHED"), std::string::npos);
}

TEST_F(ParserErrors, PreprocessedFoundationIsReadWithBoundedErrors) {
    std::string dir = home();
    std::string source = dir + "/foundation.m", output = dir + "/foundation.i";
    writeFile(source, "#import <Foundation/Foundation.h>\n");
    ZNDStrHolder err;
    LogCapture log;
    std::string options = std::string(KEL_GNUSTEP_OBJC_FLAGS) + " -x objective-c";
    ASSERT_EQ(ZNParse_Preprocess(source.c_str(), output.c_str(), options.c_str(), &err), 0)
        << err.c_str();
    ZNDStrHolder result;
    int rc = ZNParse_Declarations(TestLang_Table(), output.c_str(), nullptr, nullptr, &result,
                                  ZNPARSE_LIST);
    std::string text = result.c_str();
    int errorLines = 0;
    for (size_t at = 0; (at = text.find("parse error at ", at)) != std::string::npos; at++)
        errorLines++;
    EXPECT_LE(errorLines, 20);
    if (rc) {
        EXPECT_NE(text.find("too many errors, exiting..."), std::string::npos) << text;
    }
    // The typedefs the grammar reads were listed before the limit.
    EXPECT_NE(text.find("\n%__uint64_t L\n"), std::string::npos) << text.substr(0, 2000);
}

} // namespace
