// ZNTclObject: Tcl values held as Objective-C objects.
#import <Foundation/Foundation.h>

#include <gtest/gtest.h>
#include "LogCapture.h"
#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#include <KelTcl/KelTcl.h>
#include <KelTcl/KelTclValues.h>
#import <KelTcl/ZNKelTclInterp.h>
#import <KelTcl/ZNTclObject.h>

#include <string>

namespace {
std::string Str(NSString *s) { return s ? [s UTF8String] : "(nil)"; }
void Start() { [ZNKelTclInterp class]; }
} // namespace

TEST(ZNTclObject, WrappersAreUniquePerValueWhileTheyLive) {
    Start();
    Tcl_Obj *value = Tcl_NewStringObj("a b", -1);
    Tcl_IncrRefCount(value);
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    ZNTclObject *first = [ZNTclObject wrapTclObject:value];
    EXPECT_EQ([ZNTclObject wrapTclObject:value], first);
    EXPECT_EQ([first refCount], 2);
    ZNTclObject *plain = [ZNTclObject valueWithTclObjectValue:value];
    EXPECT_NE(plain, first);
    EXPECT_NE([ZNTclObject valueWithTclObjectValue:value], plain);
    EXPECT_EQ(Str([first description]), "<TclObject: a b>");
    [pool release];
    // Gone with its wrapper: the table no longer names it.
    EXPECT_EQ(value->refCount, 1);
    EXPECT_EQ(ZNHash_FindEntry(&KelTcl_WrapperTable, value), nullptr);
    EXPECT_EQ([ZNTclObject wrapTclObject:NULL], nil);
    Tcl_DecrRefCount(value);
}

TEST(ZNTclObject, ObjectConversionsBySelector) {
    Start();
    ZNTclObject *nilWord = [ZNTclObject valueWithStringValue:@"nil"];
    id object = @"unset";
    EXPECT_EQ(ZNGuard([&] { object = [nilWord objectValueWithFlags:0]; }), nil);
    EXPECT_EQ(object, nil);
    // Read by name, a word gains the object: a fresh word is no object value.
    ZNTclObject *fresh = [ZNTclObject valueWithStringValue:@"nil"];
    NSException *e = ZNGuard([&] { [fresh objectValueWithFlags:0x1000000]; });
    EXPECT_EQ([e name], ZNTypeConversionException);
    e = ZNGuard([&] { [nilWord objectValueWithFlags:0x3000000]; });
    EXPECT_EQ(Str([e reason]), "illegal conversion type");

    // An object goes into Tcl and comes back as itself.
    NSString *text = [NSString stringWithFormat:@"%d", 42];
    ZNTclObject *value = [ZNTclObject valueForObject:text flags:0];
    EXPECT_EQ([value objectValueWithFlags:0], text);
    EXPECT_EQ([value objectValueWithFlags:0x1000000], text);
    EXPECT_EQ(Str([value representation]), "42");
    e = ZNGuard([&] { [ZNTclObject valueForObject:text flags:0x3000000]; });
    EXPECT_EQ(Str([e reason]), "illegal conversion type");
}

TEST(ZNTclObject, CDataAndValueTypes) {
    Start();
    int number = 42;
    ZNTclObject *value = [ZNTclObject valueForDatumType:"i" atAddress:&number flags:0];
    EXPECT_EQ(Str([value representation]), "42");
    [[ZNTclObject valueWithStringValue:@"17"] storeAsDatumType:"i" atAddress:&number flags:0];
    EXPECT_EQ(number, 17);
    NSException *e = ZNGuard([&] {
        [[ZNTclObject valueWithStringValue:@"abc"] storeAsDatumType:"i" atAddress:&number flags:0];
    });
    EXPECT_EQ([e name], ZNTypeConversionException);
    EXPECT_EQ(number, 17);

    EXPECT_TRUE([value isValidValueType:@"tclObject"]);
    EXPECT_TRUE([value isValidValueType:@"string"]);
    EXPECT_FALSE([value isValidValueType:@"perlObject"]);
    EXPECT_EQ(Str([value preferredValueType]), "tclObject");
    EXPECT_EQ(Str([[ZNTclObject valueTypes] objectForKey:@"tclObject"]),
              "^{?=i*i^{?}(ld^v{?=^v^v})^v}");

    LogCapture log;
    EXPECT_EQ([[ZNTclObject alloc] initWithTclObjectValue:NULL], nil);
    EXPECT_TRUE(log.contains("NULL Tcl object"));
}

TEST(ZNTclObject, TextKeepsItsCharacters) {
    Start();
    unichar chars[] = {'a', 0xe9, 0, 0x20ac, 'z'};
    NSString *text = [NSString stringWithCharacters:chars length:5];
    ZNTclObject *value = [ZNTclObject valueWithStringValue:text];
    EXPECT_TRUE([[value representation] isEqualToString:text]);
    EXPECT_EQ(Tcl_GetCharLength([value tclObjectValue]), 5);

    ZNKelTclInterp *interp = [ZNKelTclInterp getDefaultInterp];
    unichar euro[] = {'s', 'e', 't', ' ', 'e', ' ', 0xe9, 0x20ac, ';', ' ', 's', 't', 'r',
                      'i', 'n', 'g', ' ', 'l', 'e', 'n',  'g',    't', 'h', ' ', '$', 'e'};
    NSString *code = [NSString stringWithCharacters:euro length:sizeof euro / sizeof euro[0]];
    EXPECT_EQ(Str([[interp evalString:code] representation]), "2");
    unichar back[] = {0xe9, 0x20ac};
    EXPECT_TRUE([[[interp evalString:@"set e"] representation]
        isEqualToString:[NSString stringWithCharacters:back length:2]]);
}
