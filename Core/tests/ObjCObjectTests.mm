// ZNObjCObject: values made from text, objects and C data, and their text.
#import <Foundation/Foundation.h>

#include <gtest/gtest.h>

#include <KelCore/KelCore.h>

#include "LogCapture.h"

#include <objc/runtime.h>

#include <string>

@interface FXRepresented : NSObject
@end
@implementation FXRepresented
- (NSString *)objcRepresentation {
    return @"custom";
}
@end

namespace {

class ObjCObject : public testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }
};

id fromText(NSString *text) { return [[ZNObjCObject valueForString:text] objCObjectValue]; }

std::string reasonOf(id raised) {
    return raised ? [[(NSException *)raised reason] UTF8String] : "(nothing raised)";
}
std::string nameOf(id raised) { return raised ? [[(NSException *)raised name] UTF8String] : ""; }

TEST_F(ObjCObject, TextBecomesTheObjectItSpells) {
    struct {
        NSString *text;
        id expected;
    } cases[] = {
        {@"nil", nil},
        {@"\"a \\\"b\\\"\"", @"a \"b\""},
        {@"@\"x y\"", @"x y"},
        {@"@(1, two)", [NSArray arrayWithObjects:@"1", @"two", nil]},
        {@"@{a = b;}", [NSDictionary dictionaryWithObject:@"b" forKey:@"a"]},
        {@"@<0fff>", [NSData dataWithBytes:"\x0f\xff" length:2]},
        {@"NSArray", [NSArray class]},
        {@"yes", [NSNumber numberWithBool:YES]},
        {@"NO", [NSNumber numberWithBool:NO]},
        {@"42", [NSNumber numberWithLong:42]},
        {@"-7", [NSNumber numberWithLong:-7]},
        {@"0x10", [NSNumber numberWithLong:16]},
        {@"0xffffffffffffffff", [NSNumber numberWithUnsignedLong:ULONG_MAX]},
        {@"1e3", [NSNumber numberWithDouble:1000.0]},
        {@"99999999999999999999", [NSNumber numberWithDouble:1e20]},
        {@"0x", @"0x"},
        {@"nan", @"nan"},
        {@"[a b]", @"[a b]"}, // no WebScript loaded: the text itself
        {@"hello world", @"hello world"},
    };
    ASSERT_EQ(objc_lookUpClass("ZNKelWebScriptInterp"), Nil);
    for (auto &c : cases) {
        SCOPED_TRACE([c.text UTF8String]);
        id got = fromText(c.text);
        if (!c.expected) {
            EXPECT_EQ(got, nil);
            continue;
        }
        EXPECT_TRUE([got isEqual:c.expected]) << [[got description] UTF8String];
    }
    EXPECT_EQ(*[fromText(@"1e3") objCType], 'd');
}

TEST_F(ObjCObject, NonStringsAreWrappedAsTheyAre) {
    NSNumber *number = [NSNumber numberWithInt:3];
    EXPECT_EQ([[ZNObjCObject valueForString:(NSString *)number] objCObjectValue], number);
}

TEST_F(ObjCObject, UnreadablePropertyListsRaise) {
    id raised = ZNGuard([] { fromText(@"\"unterminated"); });
    EXPECT_EQ(nameOf(raised), [ZNTypeConversionException UTF8String]);
}

TEST_F(ObjCObject, StringRepresentationsReadBack) {
    NSString *texts[] = {@"plain",
                         @"with \"quotes\"",
                         @"back\\slash",
                         @"line\nbreak\ttab\rend",
                         @"bell\a",
                         [NSString stringWithUTF8String:"h\xc3\xa9llo"],
                         @""};
    for (NSString *text : texts) {
        SCOPED_TRACE([text UTF8String]);
        NSString *representation = [[ZNObjCObject valueWithStringValue:text] representation];
        EXPECT_EQ([representation characterAtIndex:0], '"');
        EXPECT_TRUE([[representation propertyList] isEqual:text]) << [representation UTF8String];
        EXPECT_TRUE([fromText(representation) isEqual:text]) << [representation UTF8String];
    }
}

TEST_F(ObjCObject, RepresentationsOfOtherObjects) {
    NSArray *array = [NSArray arrayWithObjects:@"a b", @"c", nil];
    NSString *representation = [[ZNObjCObject valueWithObjCObjectValue:array] representation];
    EXPECT_EQ([representation characterAtIndex:0], '@');
    EXPECT_TRUE([fromText(representation) isEqual:array]) << [representation UTF8String];

    NSDictionary *dictionary = [NSDictionary dictionaryWithObject:@"v" forKey:@"k"];
    representation = [[ZNObjCObject valueWithObjCObjectValue:dictionary] representation];
    EXPECT_TRUE([fromText(representation) isEqual:dictionary]) << [representation UTF8String];

    struct {
        id object;
        NSString *expected;
    } cases[] = {
        {nil, @"nil"},
        {[NSNumber numberWithInt:42], @"42"},
        {[NSArray class], @"NSArray"},
        {[[FXRepresented new] autorelease], @"custom"},
    };
    for (auto &c : cases) {
        NSString *text = [[ZNObjCObject valueWithObjCObjectValue:c.object] representation];
        EXPECT_TRUE([text isEqual:c.expected]) << [text UTF8String];
    }
    id plain = [[NSObject new] autorelease];
    EXPECT_TRUE([[[ZNObjCObject valueWithObjCObjectValue:plain] representation]
        isEqual:ZNId_ToString(plain)]);
    EXPECT_TRUE([[[ZNObjCObject valueWithObjCObjectValue:[NSNumber numberWithInt:42]] description]
        isEqual:@"<ObjCObject: 42>"]);
}

TEST_F(ObjCObject, IllegalConversionKind) {
    NSString *object = @"x";
    EXPECT_EQ([[ZNObjCObject valueForObject:object flags:0x2000000] objectValueWithFlags:0x1000000],
              object);
    ZNObjCObject *value;
    {
        LogCapture log;
        value = [ZNObjCObject valueForObject:object flags:0x3000000];
        EXPECT_TRUE(log.contains("illegal conversion type")) << log.text();
    }
    EXPECT_EQ([value objectValue], nil);
    id raised = ZNGuard([&] { [value objectValueWithFlags:0x3000000]; });
    EXPECT_EQ(nameOf(raised), [ZNTypeConversionException UTF8String]);
    EXPECT_EQ(reasonOf(raised), "illegal conversion type");
}

TEST_F(ObjCObject, CDataInAndOut) {
    long number = -9;
    ZNObjCObject *value = [ZNObjCObject valueForDatumType:"l" atAddress:&number flags:0];
    EXPECT_EQ([[value objCObjectValue] longValue], -9);

    double d = 0;
    [[ZNObjCObject valueWithStringValue:@"2.5"] storeAsDatumType:"d" atAddress:&d flags:0];
    EXPECT_EQ(d, 2.5);

    // The datum owns the object stored into it.
    id object = [[NSObject new] autorelease];
    id slot = nil;
    ZNObjCObject *holder = [ZNObjCObject valueWithObjCObjectValue:object];
    NSUInteger before = [object retainCount];
    [holder storeAsDatumType:"@" atAddress:&slot flags:0];
    EXPECT_EQ(slot, object);
    EXPECT_EQ([object retainCount], before + 1);
    [[ZNObjCObject valueWithObjCObjectValue:nil] storeAsDatumType:"@" atAddress:&slot flags:0];
    EXPECT_EQ([object retainCount], before);

    int i = 0;
    id raised = ZNGuard([&] {
        [[ZNObjCObject valueWithObjCObjectValue:[NSArray array]] storeAsDatumType:"i"
                                                                        atAddress:&i
                                                                            flags:0];
    });
    EXPECT_EQ(nameOf(raised), [ZNTypeConversionException UTF8String]);
    EXPECT_NE(reasonOf(raised).find("is not an integer"), std::string::npos) << reasonOf(raised);
    raised = ZNGuard([] { [ZNObjCObject valueForDatumType:"i" atAddress:nullptr flags:0]; });
    EXPECT_EQ(reasonOf(raised), "cannot read value from NULL address");
}

TEST_F(ObjCObject, LookupByIdentifier) {
    EXPECT_EQ([ZNObjCObject lookup:@"NSArray"], (id)[NSArray class]);
    EXPECT_EQ([ZNObjCObject lookup:@"nil"], nil);
    id raised = ZNGuard([] { [ZNObjCObject lookup:@"<NoSuchClassAnywhere:0x10>"]; });
    EXPECT_EQ(nameOf(raised), [NSInvalidArgumentException UTF8String]);
}

TEST_F(ObjCObject, ValueTypes) {
    ZNObjCObject *value = [ZNObjCObject valueWithObjCObjectValue:nil];
    NSDictionary *types = [value valueTypes];
    EXPECT_TRUE([[types objectForKey:@"objCObject"] isEqual:@"@"]);
    EXPECT_TRUE([[types objectForKey:@"string"] isEqual:@"@"]);
    EXPECT_TRUE([value isValidValueType:@"string"]);
    EXPECT_FALSE([value isValidValueType:@"list"]);
    EXPECT_TRUE([[value preferredValueType] isEqual:@"objCObject"]);
}

TEST_F(ObjCObject, ReplacingTheObjectWarns) {
    ZNObjCObject *value = [ZNObjCObject valueWithObjCObjectValue:@"a"];
    LogCapture log;
    [value _setObjCObjectValue:@"b"];
    EXPECT_TRUE([[value objCObjectValue] isEqual:@"b"]);
    EXPECT_TRUE(log.contains("Assertion failed")) << log.text();
    EXPECT_TRUE([[value stringValue] isEqual:@"b"]);
}

} // namespace
