// Language names, the registry of language classes, the default
// interpreter by name and evaluation of a file by its extension.
#import "InterpFakes.h"
#include "InterpTestSupport.h"
#include "LogCapture.h"

#include <objc/runtime.h>

namespace {
class InterpLanguages : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        [ZNInterp registerLanguageClass:[InterpFakeLang class]];
        [ZNInterp registerLanguageClass:[InterpFakeNoDefault class]];
    }
};

TEST_F(InterpLanguages, StandardizesNames) {
    struct Case {
        NSString *given;
        NSString *expected;
    } cases[] = {
        {@"KelTcl", @"Tcl"},
        {@"tcl", @"Tcl"},
        {@"TCL", @"Tcl"},
        {@"python", @"Py"},
        {@"Python", @"Py"},
        {@"py", @"Py"},
        {@"pl", @"Perl"},
        {@"KelPerl", @"Perl"},
        {@"wos", @"WebScript"},
        {@"webscript", @"WebScript"},
        {@"Java", nil},
        {@"Kel", nil},
        {nil, nil},
    };
    for (const Case &c : cases)
        EXPECT_EQ(str([ZNInterp standardizeLanguageName:c.given]), str(c.expected)) << str(c.given);
}

TEST_F(InterpLanguages, ExtensionTables) {
    NSArray *available = [ZNInterp availableLanguageNames];
    EXPECT_EQ(str([available componentsJoinedByString:@","]), "Py,Tcl,Perl,WebScript");
    EXPECT_EQ(str([ZNInterp languageNameForExtension:@"pl"]), "Perl");
    EXPECT_EQ(str([ZNInterp languageNameForExtension:@"PL"]), "(nil)");
    EXPECT_EQ(str([ZNInterp defaultExtensionForLanguageName:@"python"]), "py");
    EXPECT_EQ(str([ZNInterp defaultExtensionForLanguageName:@"Java"]), "(nil)");
    EXPECT_EQ(str([[InterpFakeLang getDefaultInterp] defaultExtension]), "pl");
    EXPECT_EQ(str([ZNInterp interpClassNameForLanguageName:@"python"]), "ZNKelPyInterp");
}

TEST_F(InterpLanguages, FindsRegisteredClasses) {
    Class fake = [InterpFakeLang class];
    EXPECT_EQ([ZNInterp getClassForLanguage:"Perl"], fake);
    EXPECT_EQ([ZNInterp getClassForLanguage:"KelPerl"], fake);
    EXPECT_EQ([ZNInterp getClassForLanguage:"perl"], Nil);
    EXPECT_EQ([ZNInterp getClassForLanguageName:@"pl"], fake);
    EXPECT_EQ([ZNInterp getClassForLanguageName:nil], Nil);

    [ZNInterp registerLanguageClass:fake]; // already there: no duplicate
    [ZNInterp unregisterLanguageClass:fake];
    EXPECT_EQ([ZNInterp getClassForLanguage:"Perl"], Nil);
    EXPECT_EQ([[ZNInterp allLoadedLanguages] objectForKey:@"Tcl"], [InterpFakeNoDefault class]);
    [ZNInterp registerLanguageClass:fake];
    EXPECT_EQ([[ZNInterp allLoadedLanguages] objectForKey:@"Perl"], fake);
}

TEST_F(InterpLanguages, RegisteredLanguageLoadsWithoutLooking) {
    unsigned char expert = ZNOpt_Expert, verbose = ZNOpt_Verbose;
    ZNOpt_Expert = 6;
    ZNOpt_Verbose = 1;
    LogCapture log;
    EXPECT_TRUE([ZNInterp loadLanguageName:@"perl"]);
    ZNOpt_Expert = expert;
    ZNOpt_Verbose = verbose;
    EXPECT_FALSE(log.contains("Path for")) << log.text();
    EXPECT_FALSE(log.contains("Loading framework")) << log.text();
}

TEST_F(InterpLanguages, DefaultInterpreterByName) {
    EXPECT_EQ([ZNInterp getDefaultInterpForLanguageName:@"KelPerl"],
              [InterpFakeLang getDefaultInterp]);
    EXPECT_EQ(raised([] { [ZNInterp getDefaultInterpForLanguageName:@"tcl"]; }),
              std::make_pair(std::string("NSGenericException"),
                             std::string("could not get default interpreter for Tcl")));
    EXPECT_EQ(raised([] { [ZNInterp getDefaultInterpForLanguageName:@"Java"]; }),
              std::make_pair(std::string("NSGenericException"),
                             std::string("could not load KelJava framework")));
}

TEST_F(InterpLanguages, EvalFileByExtension) {
    NSString *missing = testFile("missing.pl", nil);
    [[NSFileManager defaultManager] removeFileAtPath:missing handler:nil];
    EXPECT_EQ(raised([&] { [ZNInterp evalFile:missing]; }).second, "no file " + str(missing));

    NSString *text = testFile("notes.txt", @"text");
    EXPECT_EQ(raised([&] { [ZNInterp evalFile:text]; }).second,
              "cannot figure language for " + str(text));

    NSString *script = testFile("script.pl", @"print 1;");
    InterpFakeLang *interp = [InterpFakeLang getDefaultInterp];
    id value = [ZNInterp evalFile:script];
    EXPECT_EQ(str(interp->lastPath), str(script));
    EXPECT_EQ(str([value objectValueWithFlags:0]), str(script));
}

TEST_F(InterpLanguages, CoreFrameworkFoundBesideTheCore) {
    // No VARNEL_LIBRARY here: the build tree is the library root.
    NSString *path = [ZNInterp frameworkPathForLanguage:@"Core"];
    EXPECT_TRUE([path hasSuffix:@"Frameworks/KelCore.framework"]) << str(path);
    EXPECT_TRUE([[NSFileManager defaultManager] fileExistsAtPath:path]);
    EXPECT_EQ([ZNInterp frameworkPathForLanguage:@"NoSuchLanguage"], nil);
}

TEST_F(InterpLanguages, CoreDefaults) {
    ZNInterp *interp = [[[ZNInterp alloc] init] autorelease];
    InterpFakeLang *fake = [InterpFakeLang getDefaultInterp];
    EXPECT_TRUE([interp conformsToProtocol:@protocol(ZNInterpProtocol)]);
    EXPECT_EQ(str([fake promptForInteractor:nil]), "Perl% ");
    EXPECT_EQ(str([ZNInterp lookupObjectNameCommand:@"cmd"]), "cmd");
    EXPECT_FALSE([fake isMultiInterp]);
    EXPECT_EQ([ZNInterp getDefaultInterp], nil);

    EXPECT_FALSE([interp isDead]);
    [interp _setIsDead:YES];
    EXPECT_TRUE([interp isDead]);
    NSData *archive = [NSArchiver archivedDataWithRootObject:interp];
    EXPECT_TRUE([[NSUnarchiver unarchiveObjectWithData:archive] isDead]);
    [interp _setIsDead:NO];
    EXPECT_FALSE([interp isDead]);

    std::string responsibility = "*** Subclass responsibility: -[ZNInterp ";
    EXPECT_EQ(
        raised([&] { [interp libPath]; }),
        std::make_pair(std::string("NSInvalidArgumentException"), responsibility + "libPath]"));
    EXPECT_EQ(raised([] { [ZNInterp interpValueClass]; }).second,
              responsibility + "interpValueClass]");
    EXPECT_EQ(raised([] { [ZNInterp sourceFileTypes]; }).second,
              responsibility + "sourceFileTypes]");
    EXPECT_EQ(raised([&] { [interp deleteNamespace:nil]; }).second,
              responsibility + "deleteNamespace:]");
}

TEST_F(InterpLanguages, ValuesAndObjects) {
    InterpFakeLang *interp = [InterpFakeLang getDefaultInterp];
    id value = [interp valueForObject:@"x" flags:0];
    EXPECT_TRUE([value isKindOfClass:[InterpFakeValue class]]);
    EXPECT_EQ([interp coerceValue:nil], nil);
    EXPECT_EQ([interp coerceValue:value], value);
    EXPECT_EQ([[interp coerceValue:ZNNilObject] objectValueWithFlags:0], nil);
    EXPECT_EQ(str([[interp coerceValue:@"text"] objectValueWithFlags:0]), "text");
    EXPECT_EQ([interp objectForValue:nil flags:0], nil);
    EXPECT_EQ(str([interp objectForValue:value flags:0]), "x");
}
} // namespace
