// Interpreter values: the value-type registry, the abstract value class,
// strings as values, images by class, and the shared nil object.
#import <Foundation/Foundation.h>

#include <gtest/gtest.h>

#include <KelCore/KelCore.h>

#include <objc/runtime.h>

#include <string>

@interface FXValueBase : ZNInterpValue {
  @public
    unsigned int lastFlags;
}
@end
@implementation FXValueBase
- (id)objectValueWithFlags:(unsigned int)flags {
    lastFlags = flags;
    return self;
}
- (id)initForString:(NSString *)string {
    (void)string;
    lastFlags = 77;
    return self;
}
@end

@interface FXValueSub : FXValueBase
@end
@implementation FXValueSub
@end

namespace {

class Values : public testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }
};

std::string reasonOf(id raised) {
    return raised ? [[(NSException *)raised reason] UTF8String] : "(nothing raised)";
}

TEST_F(Values, SuperclassEntriesWinInInheritedValueTypes) {
    [FXValueBase addValueType:@"list" signature:@"base"];
    [FXValueSub addValueType:@"list" signature:@"sub"];
    [FXValueSub addValueType:@"only" signature:@"@"];

    NSDictionary *sub = [FXValueSub valueTypes];
    EXPECT_TRUE([[sub objectForKey:@"list"] isEqual:@"base"]);
    EXPECT_TRUE([[sub objectForKey:@"only"] isEqual:@"@"]);
    EXPECT_EQ([[FXValueBase valueTypes] objectForKey:@"only"], nil);
    EXPECT_TRUE([[[[FXValueSub new] autorelease] valueTypes] isEqual:sub]);

    NSDictionary *all = [ZNValue allValueTypes];
    EXPECT_NE([all objectForKey:@"only"], nil);
    EXPECT_NE([all objectForKey:@"list"], nil);
}

TEST_F(Values, AbstractValueLeavesTheWorkToSubclasses) {
    ZNInterpValue *value = [[ZNInterpValue new] autorelease];
    EXPECT_EQ([value preferredValueType], nil);
    EXPECT_FALSE([value isValidValueType:@"list"]);
    id raised = ZNGuard([&] { [value representation]; });
    ASSERT_NE(raised, nil);
    EXPECT_TRUE([[raised name] isEqual:NSInvalidArgumentException]);
    EXPECT_EQ(reasonOf(raised), "*** Subclass responsibility: -[ZNInterpValue representation]");
    raised = ZNGuard([] { [ZNInterpValue valueForObject:@"x" flags:0]; });
    EXPECT_EQ(reasonOf(raised),
              "*** Subclass responsibility: -[ZNInterpValue initForObject:flags:]");

    FXValueBase *sub = [FXValueBase valueForString:@"x"];
    EXPECT_EQ(sub->lastFlags, 77u);
    EXPECT_EQ([sub objectValue], sub);
    EXPECT_EQ(sub->lastFlags, 0u);
}

TEST_F(Values, StringsStandForThemselves) {
    NSString *text = [NSString stringWithFormat:@"%d apples", 3];
    EXPECT_EQ([text representation], text);
    EXPECT_EQ([text objectValue], text);
    EXPECT_EQ([text objectValueWithFlags:0x1000000], text);
    EXPECT_TRUE([[NSString valueForString:@"abc"] isEqual:@"abc"]);
    EXPECT_TRUE([[[[NSString alloc] initForString:@"abc"] autorelease] isEqual:@"abc"]);
    id objects[] = {@"text", [NSNumber numberWithInt:1], [NSArray array], nil};
    for (id object : objects)
        EXPECT_EQ([NSString valueForObject:object flags:0], nil);
    EXPECT_EQ([[NSString alloc] initForObject:@"x" flags:0], nil);
}

TEST_F(Values, NoImagesWithoutAppKit) {
    ASSERT_EQ(objc_lookUpClass("NSImage"), Nil);
    EXPECT_EQ(ZNImage_ForClass([NSObject class], nil), nil);
    EXPECT_EQ(ZNImage_ForClass([NSObject class], @"NSObject"), nil);
}

TEST_F(Values, TheNilObjectIsOne) {
    ASSERT_NE(ZNNilObject, nil) << "made at start-up";
    EXPECT_EQ([ZNNil sharedNil], ZNNilObject);
    EXPECT_EQ([ZNNil sharedInstance], ZNNilObject);
    EXPECT_EQ([ZNNil alloc], ZNNilObject);
    EXPECT_EQ([[ZNNilObject copy] autorelease], ZNNilObject);
    NSUInteger count = [ZNNilObject retainCount];
    [[ZNNilObject retain] release];
    [ZNNilObject release];
    EXPECT_EQ([ZNNilObject retainCount], count);
    EXPECT_TRUE([[ZNNilObject description] isEqual:@"<nil>"]);
    EXPECT_TRUE([ZNNilObject isEqual:nil]);
    EXPECT_FALSE([ZNNilObject isEqual:@"x"]);

    NSData *archive = [NSArchiver archivedDataWithRootObject:ZNNilObject];
    EXPECT_EQ([NSUnarchiver unarchiveObjectWithData:archive], ZNNilObject);
}

} // namespace
