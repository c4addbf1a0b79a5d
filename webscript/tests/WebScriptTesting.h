// The WebScript interpreter as the tests reach it: through the core by its
// language name, with helpers that turn raised exceptions into text.
#pragma once

#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNObjC.h>
#import <KelWebScript/ZNKelWebScriptInterp.h>

#include <stdlib.h>

#include <string>

class WebScriptTest : public testing::Test {
  public:
    void SetUp() override {
        KelCore_Init();
        id raised =
            ZNGuard([&] { interp = [ZNInterp getDefaultInterpForLanguageName:@"WebScript"]; });
        ASSERT_FALSE(raised) << [[raised reason] UTF8String];
        ASSERT_TRUE(interp);
    }

    // The plain object the text evaluates to.
    id eval(NSString *text) { return [interp evalString:text]; }

    // "name: reason" of what evaluating the text raised, or "".
    std::string raised(NSString *text) {
        return describe(ZNGuard([&] { eval(text); }));
    }

    static std::string describe(id e) {
        return e ? std::string([[[e name] description] UTF8String]) + ": " +
                       [[[e reason] description] UTF8String]
                 : "";
    }

    static NSString *home() { return [NSString stringWithUTF8String:getenv("KEL_TEST_HOME")]; }

    // Writes the text to the file, making its folder; the path.
    static NSString *write(NSString *relative, NSString *text) {
        NSString *path = [home() stringByAppendingPathComponent:relative];
        [[NSFileManager defaultManager]
                  createDirectoryAtPath:[path stringByDeletingLastPathComponent]
            withIntermediateDirectories:YES
                             attributes:nil
                                  error:NULL];
        [text writeToFile:path atomically:NO];
        return path;
    }

    ZNKelWebScriptInterp *interp = nil;
};

inline std::string str(id object) { return object ? [[object description] UTF8String] : "(nil)"; }
