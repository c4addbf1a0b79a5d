// The preference store: stored forms, reading back, and what it refuses.
#include <gtest/gtest.h>

#include <KelAppKit/KelAppKit.h>

#include "AppKitTestDisplay.h"
#include "LogCapture.h"
#include "OwnProcess.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
NSDictionary *domain() {
    return [[NSUserDefaults standardUserDefaults] persistentDomainForName:@"Vantor"];
}

class Preferences : public testing::Test {
  protected:
    void SetUp() override {
        [[NSUserDefaults standardUserDefaults] removePersistentDomainForName:@"Vantor"];
        prefs = [ZNPreferences sharedPreferences];
    }
    ZNPreferences *prefs = nil;
};

TEST_F(Preferences, PlainValuesAreStoredUnchanged) {
    NSArray *array = [NSArray arrayWithObjects:@"a", [NSNumber numberWithInt:2], nil];
    id values[] = {@"text", [NSNumber numberWithInt:7], array};
    for (id value : values) {
        [prefs setObject:value forKey:@"Key"];
        EXPECT_EQ([domain() objectForKey:@"Key"], value) << [[value description] UTF8String];
        EXPECT_TRUE([[prefs objectForKey:@"Key"] isEqual:value]);
    }
}

TEST_F(Preferences, ColourIsStoredInCalibratedComponents) {
    [prefs setObject:[NSColor colorWithCalibratedRed:0.25 green:0.5 blue:0.75 alpha:1]
              forKey:@"Colour"];
    NSDictionary *stored = [domain() objectForKey:@"Colour"];
    EXPECT_TRUE([[stored objectForKey:@"__TYPE__"] isEqual:@"NSColor"]);
    EXPECT_FLOAT_EQ([[stored objectForKey:@"greenComponent"] floatValue], 0.5f);
    EXPECT_EQ([stored count], 5u);
    NSColor *back =
        [[prefs objectForKey:@"Colour"] colorUsingColorSpaceName:NSCalibratedRGBColorSpace];
    ASSERT_NE(back, nil);
    EXPECT_FLOAT_EQ([back redComponent], 0.25f);
    EXPECT_FLOAT_EQ([back blueComponent], 0.75f);
}

TEST_F(Preferences, FontRoundTrips) {
    if (!KelTest_HaveApplication())
        GTEST_SKIP() << "no display for fonts";
    NSFont *font = [NSFont userFixedPitchFontOfSize:13];
    ASSERT_NE(font, nil);
    [prefs setObject:font forKey:@"Font"];
    NSDictionary *stored = [domain() objectForKey:@"Font"];
    EXPECT_TRUE([[stored objectForKey:@"fontName"] isEqual:[font fontName]]);
    NSFont *back = [prefs objectForKey:@"Font"];
    ASSERT_TRUE([back isKindOfClass:[NSFont class]]);
    EXPECT_TRUE([[back fontName] isEqual:[font fontName]]);
    EXPECT_FLOAT_EQ([back pointSize], 13);
}

// Attributes: colours and numbers survive (numbers as text), the rest is dropped.
TEST_F(Preferences, AttributeDictionaryKeepsWhatTranslates) {
    NSDictionary *nested = [NSDictionary dictionaryWithObject:@"deep" forKey:@"inner"];
    NSDictionary *attributes = [NSDictionary
        dictionaryWithObjectsAndKeys:[NSColor redColor], @"colour", [NSNumber numberWithInt:3],
                                     @"number", [NSParagraphStyle defaultParagraphStyle], @"style",
                                     nested, @"nested", nil];
    [prefs setObject:attributes forKey:@"Attr"];
    NSDictionary *stored = [domain() objectForKey:@"Attr"];
    EXPECT_EQ([stored objectForKey:@"style"], nil);
    EXPECT_TRUE([[stored objectForKey:@"number"] isEqual:@"3"]);

    NSDictionary *back = [prefs objectForKey:@"Attr"];
    EXPECT_EQ([back count], 3u);
    EXPECT_TRUE([[back objectForKey:@"colour"] isKindOfClass:[NSColor class]]);
    EXPECT_TRUE([[back objectForKey:@"nested"] isEqual:nested]);
    EXPECT_TRUE([back isKindOfClass:[NSMutableDictionary class]]);
}

TEST_F(Preferences, NothingIsStoredForNilOrForeignValues) {
    [prefs setObject:@"kept" forKey:@"Key"];
    [prefs setObject:nil forKey:@"Key"];
    [prefs setObject:[[[NSObject alloc] init] autorelease] forKey:@"Key"];
    [prefs setObject:@"ignored" forKey:nil];
    EXPECT_TRUE([[prefs objectForKey:@"Key"] isEqual:@"kept"]);
    EXPECT_EQ([prefs objectForKey:nil], nil);
    EXPECT_EQ([prefs objectForKey:@"Missing"], nil);
}

TEST_F(Preferences, UnexpectedStoredValuesAreRefusedWithAWarning) {
    LogCapture log;
    NSDictionary *image = [NSDictionary dictionaryWithObject:@"NSImage" forKey:@"__TYPE__"];
    EXPECT_EQ([prefs _objectForDefaults:image], nil);
    EXPECT_TRUE(log.contains("don't know how to handle defaults type \"NSImage\"")) << log.text();
    // A value no property list holds is never sent messages it may not answer.
    log.clear();
    EXPECT_EQ([prefs _objectForDefaults:[[[NSObject alloc] init] autorelease]], nil);
    EXPECT_TRUE(log.contains("refused")) << log.text();
    NSArray *mixed = [NSArray arrayWithObjects:@"a", image, nil];
    EXPECT_TRUE([[prefs _objectForDefaults:mixed] isEqual:[NSArray arrayWithObject:@"a"]]);
}

// A second process of the same user reads what this one wrote.
TEST(PreferencesReader, ReadsWhatAnotherProcessWrote) {
    ZNPreferences *prefs = [ZNPreferences sharedPreferences];
    if (!KelTest_InOwnProcess()) {
        [[NSUserDefaults standardUserDefaults] removePersistentDomainForName:@"Vantor"];
        [prefs setObject:@"shared" forKey:@"Text"];
        [prefs setObject:[NSColor blueColor] forKey:@"Colour"];
        ASSERT_TRUE([[NSUserDefaults standardUserDefaults] synchronize]);
        KelTest_NewProcess();
        return;
    }
    EXPECT_TRUE([[prefs objectForKey:@"Text"] isEqual:@"shared"]);
    NSColor *colour =
        [[prefs objectForKey:@"Colour"] colorUsingColorSpaceName:NSCalibratedRGBColorSpace];
    EXPECT_FLOAT_EQ([colour blueComponent], 1.0f);
}
} // namespace
