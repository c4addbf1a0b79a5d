// Key-value coding, the root-class additions and the shared nil object.
#include <gtest/gtest.h>

#include "RaisedText.h"

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNKeyValueCoding.h>
#include <KelCore/ZNNil.h>
#include <KelCore/ZNRootSupport.h>

#include <objc/Object.h>
#include <objc/runtime.h>

#include <functional>
#include <string>

typedef struct {
    double a, b, c, d;
} KVQuad;

@interface KVHolder : NSObject {
  @public
    NSString *title;
    NSString *note;
    int count;
    KVQuad quad;
    id child;
}
- (NSString *)title;
- (int)count;
- (void)setCount:(int)value;
- (double)ratio;
- (BOOL)flag;
- (KVQuad)quad;
- (void)setQuad:(KVQuad)value;
- (id)child;
- (int)failing;
@end

@implementation KVHolder
- (void)dealloc {
    [title release];
    [note release];
    [child release];
    [super dealloc];
}
- (NSString *)title {
    return @"from method";
}
- (int)count {
    return count;
}
- (void)setCount:(int)value {
    count = value;
}
- (double)ratio {
    return 2.5;
}
- (BOOL)flag {
    return YES;
}
- (KVQuad)quad {
    return quad;
}
- (void)setQuad:(KVQuad)value {
    quad = value;
}
- (id)child {
    return child;
}
- (int)failing {
    [NSException raise:@"KVFailure" format:@"getter failed"];
    return 0;
}
@end

@interface KVOldRoot : Object
@end
@implementation KVOldRoot
@end

namespace {

class KeyValueCoding : public testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }
};

// Object's -class answers a class object's metaclass: look the class up by name.
Class oldRoot() { return objc_getClass("KVOldRoot"); }

KVHolder *newHolder() { return [[[KVHolder alloc] init] autorelease]; }

// ---- Key-value coding ----

TEST_F(KeyValueCoding, MethodComesBeforeIvarAndResultsAreBoxedBySignature) {
    KVHolder *h = newHolder();
    h->title = [@"from ivar" retain];
    h->count = -7;
    h->quad = KVQuad{1, 2, 3, 4};
    EXPECT_EQ(text([h znValueForKey:@"title"]), "from method");
    EXPECT_EQ([[h znValueForKey:@"count"] intValue], -7);
    EXPECT_EQ([[h znValueForKey:@"ratio"] doubleValue], 2.5);
    EXPECT_EQ([[h znValueForKey:@"flag"] boolValue], YES);

    id boxed = [h znValueForKey:@"quad"];
    ASSERT_TRUE([boxed isKindOfClass:[NSValue class]]);
    KVQuad back{};
    [(NSValue *)boxed getValue:&back];
    EXPECT_EQ(back.a, 1);
    EXPECT_EQ(back.d, 4);
    // An ivar without a method.
    h->note = [@"plain" retain];
    EXPECT_EQ(text([h znValueForKey:@"note"]), "plain");
}

TEST_F(KeyValueCoding, SettersTakeScalarsAndStructuresBySignature) {
    KVHolder *h = newHolder();
    [h znTakeValue:[NSNumber numberWithInt:41] forKey:@"count"];
    EXPECT_EQ(h->count, 41);
    [h znTakeValue:@"12" forKey:@"count"];
    EXPECT_EQ(h->count, 12);

    KVQuad q{5, 6, 7, 8};
    [h znTakeValue:[NSValue valueWithBytes:&q objCType:@encode(KVQuad)] forKey:@"quad"];
    EXPECT_EQ(h->quad.a, 5);
    EXPECT_EQ(h->quad.d, 8);

    // A value of another structure type is refused and changes nothing.
    NSRange r = NSMakeRange(1, 2);
    EXPECT_NE(raised([&] { [h znTakeValue:[NSValue valueWithRange:r] forKey:@"quad"]; }), "(none)");
    EXPECT_EQ(h->quad.a, 5);
    // An ivar with no setter.
    [h znTakeValue:@"direct" forKey:@"note"];
    EXPECT_EQ(text(h->note), "direct");
}

TEST_F(KeyValueCoding, ExtraVariablesHoldUnknownKeys) {
    KVHolder *h = newHolder();
    EXPECT_FALSE([h znHasKey:@"name"]);
    [h znTakeValue:@"Ann" forKey:@"name"];
    EXPECT_TRUE([h znHasKey:@"name"]);
    EXPECT_EQ(text([h znValueForKey:@"name"]), "Ann");
    [h znTakeValue:nil forKey:@"name"];
    EXPECT_EQ([h znValueForKey:@"name"], nil);

    NSArray *keys = [[h znKeyEnumerator] allObjects];
    EXPECT_TRUE([keys containsObject:@"title"]);
    EXPECT_TRUE([keys containsObject:@"name"]);
}

TEST_F(KeyValueCoding, KeyPathsStopAtNil) {
    KVHolder *h = newHolder();
    EXPECT_EQ([h znValueForKeyPath:@"child.child.title"], nil);
    h->child = [newHolder() retain];
    EXPECT_EQ(text([h znValueForKeyPath:@"child.title"]), "from method");

    [h znTakeValue:[NSNumber numberWithInt:3] forKeyPath:@"child.count"];
    EXPECT_EQ(((KVHolder *)h->child)->count, 3);
    [h znTakeValue:[NSNumber numberWithInt:9] forKeyPath:@"count"];
    EXPECT_EQ(h->count, 9);
    EXPECT_EQ(raised([&] { [h znTakeValue:@"x" forKeyPath:@"child.child.name"]; }),
              "NSInvalidArgumentException: cannot set key 'name' of nil object");
}

TEST_F(KeyValueCoding, DictionaryFormsMapNilToTheSharedObject) {
    KVHolder *h = newHolder();
    h->count = 4;
    NSMutableDictionary *values =
        [h znValuesForKeys:[NSArray arrayWithObjects:@"count", @"child", nil]];
    EXPECT_EQ([values objectForKey:@"child"], ZNNilObject);
    EXPECT_EQ([[values objectForKey:@"count"] intValue], 4);

    KVHolder *other = newHolder();
    other->child = [newHolder() retain];
    [values setObject:[NSNumber numberWithInt:8] forKey:@"count"];
    // No setter for child: the ivar is set, to nil.
    [other znTakeValuesFromDictionary:values];
    EXPECT_EQ(other->count, 8);
    EXPECT_EQ(other->child, nil);
}

TEST_F(KeyValueCoding, DictionariesUseTheirEntries) {
    NSMutableDictionary *d = [NSMutableDictionary dictionary];
    [d znTakeValue:@"v" forKey:@"k"];
    EXPECT_EQ(text([d znValueForKey:@"k"]), "v");
    EXPECT_TRUE([d znHasKey:@"k"]);
    EXPECT_FALSE([d znHasKey:@"other"]);
    std::string missing = raised([&] { [d znValueForKey:@"other"]; });
    EXPECT_NE(missing.find("has no key other"), std::string::npos) << missing;
}

TEST_F(KeyValueCoding, NilReceiversAndBadKeysGiveTheirMessages) {
    KVHolder *h = newHolder();
    EXPECT_EQ(ZNKVC_ValueForKey(nil, nullptr, @"title"), nil);
    EXPECT_FALSE(ZNKVC_HasKey(nil, nullptr, @"title"));
    EXPECT_EQ(ZNKVC_Keys(nil, nullptr), nil);
    EXPECT_EQ(raised([] { ZNKVC_TakeValue(nil, nullptr, @"v", @"title"); }),
              "NSInvalidArgumentException: cannot set key 'title' of nil object");
    EXPECT_EQ(raised([&] { [h znTakeValue:@"v" forKey:@""]; }),
              "NSInvalidArgumentException: illegal key ''");
    std::string notString =
        raised([&] { ZNKVC_ValueForKey(h, nullptr, [NSNumber numberWithInt:3]); });
    EXPECT_EQ(notString.rfind("NSInvalidArgumentException: illegal key '", 0), 0u) << notString;
    EXPECT_EQ(raised([&] {
                  [h znTakeValue:@"v" forKeyPath:@""];
              }).rfind("NSInvalidArgumentException: illegal key path '' for object ", 0),
              0u);
    std::string missing = raised([&] { [h znValueForKey:@"nothing"]; });
    EXPECT_NE(missing.find("has no key 'nothing'"), std::string::npos) << missing;
    // The getter's own exception passes on.
    EXPECT_EQ(raised([&] { [h znValueForKey:@"failing"]; }), "KVFailure: getter failed");
}

// ---- The shared nil object ----

TEST_F(KeyValueCoding, NilIsOneSharedObjectAlsoThroughArchives) {
    ASSERT_NE(ZNNilObject, nil);
    EXPECT_EQ([ZNNil alloc], ZNNilObject);
    EXPECT_EQ([ZNNil sharedInstance], ZNNilObject);
    EXPECT_EQ([[ZNNil alloc] copy], ZNNilObject);
    NSData *data = [NSArchiver archivedDataWithRootObject:ZNNilObject];
    EXPECT_EQ([NSUnarchiver unarchiveObjectWithData:data], ZNNilObject);
    NSArray *list = [NSArray arrayWithObjects:ZNNilObject, @"x", nil];
    NSArray *back =
        [NSUnarchiver unarchiveObjectWithData:[NSArchiver archivedDataWithRootObject:list]];
    EXPECT_EQ([back objectAtIndex:0], ZNNilObject);
    EXPECT_EQ(text(ZNNilObject), "<nil>");
    EXPECT_TRUE([ZNNilObject isEqual:nil]);
    EXPECT_FALSE([ZNNilObject isEqual:@"x"]);
}

// ---- Root classes ----

// An instance moved into a private per-object class; `ours` makes the class
// through the core, else straight through the runtime.
id inPerObjectClass(Class base, const char *name, bool ours) {
    Class cls = Nil;
    if (ours) {
        ZNDStrHolder err;
        cls = ZNClass_Create(base, name, 0, &err);
        EXPECT_NE(cls, Nil) << err.c_str();
        ZNClass_Register(cls);
    } else {
        cls = objc_allocateClassPair(base, name, 0);
        objc_registerClassPair(cls);
    }
    id object = class_createInstance(base, 0);
    object_setClass(object, cls);
    return object;
}

TEST_F(KeyValueCoding, ClassHidesPerObjectClassesOnBothRoots) {
    id ours = inPerObjectClass([KVHolder class], "@KVHolder@0x1", true);
    id foreign = inPerObjectClass([KVHolder class], "@KVHolder@0x2", false);
    id old = inPerObjectClass(oldRoot(), "@KVOldRoot@0x3", false);

    EXPECT_EQ([(NSObject *)ours class], [KVHolder class]);
    EXPECT_EQ([(NSObject *)ours superclass], [NSObject class]);
    EXPECT_EQ([(NSObject *)ours classForCoder], [KVHolder class]);
    EXPECT_EQ([(NSObject *)foreign class], object_getClass(foreign));
    EXPECT_EQ([(NSObject *)foreign znClass], [KVHolder class]);
    EXPECT_EQ([(NSObject *)foreign znSuperclass], [NSObject class]);
    EXPECT_EQ([(Object *)old class], oldRoot());
    EXPECT_EQ([(Object *)old superclass], objc_getClass("Object"));
    EXPECT_EQ([(Object *)old classForCoder], oldRoot());
    // Ordinary objects are untouched.
    KVHolder *h = newHolder();
    EXPECT_EQ([h class], [KVHolder class]);
    EXPECT_TRUE([ours isKindOfClass:[KVHolder class]]);
    object_dispose(foreign);
    object_dispose(ours);
    object_dispose(old);
}

TEST_F(KeyValueCoding, UnrecognizedMessagesGiveTheCoreReport) {
    KVHolder *h = newHolder();
    SEL missing = sel_registerName("noSuchMessageForKeyTests");
    std::string report = raised([&] { [h doesNotRecognizeSelector:missing]; });
    EXPECT_NE(report.find(" does not respond to noSuchMessageForKeyTests"), std::string::npos)
        << report;
    EXPECT_EQ(report.rfind("NSInvalidArgumentException", 0), std::string::npos) << report;
    std::string onClass = raised([&] { [KVHolder doesNotRecognizeSelector:missing]; });
    EXPECT_NE(onClass.find("KVHolder does not respond to"), std::string::npos) << onClass;
    id old = class_createInstance(oldRoot(), 0);
    std::string oldReport = raised([&] { [(Object *)old doesNotRecognize:missing]; });
    EXPECT_NE(oldReport.find(" does not respond to noSuchMessageForKeyTests"), std::string::npos)
        << oldReport;
    object_dispose(old);
}

TEST_F(KeyValueCoding, RootsDescribeInstantiateAndRefusePosing) {
    KVHolder *h = newHolder();
    struct objc_method_description *d = [h descriptionForMethod:@selector(count)];
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d->types).substr(0, 1), "i");
    EXPECT_EQ([h descriptionForMethod:sel_registerName("noSuchMessageForKeyTests")], nullptr);
    d = [KVHolder descriptionForInstanceMethod:@selector(setCount:)];
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(sel_getName(d->name), "setCount:");
    d = [KVOldRoot descriptionForInstanceMethod:@selector(isEqual:)];
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d->types).substr(0, 1), "C");

    id made = [KVHolder instantiate];
    EXPECT_TRUE([made isKindOfClass:[KVHolder class]]);
    EXPECT_NE(raised([] { [KVOldRoot instantiate]; }).find("does not respond to alloc"),
              std::string::npos);
    EXPECT_EQ(raised([] {
                  [KVHolder poseAsClass:[NSObject class]];
              }).rfind("NSInvalidArgumentException", 0),
              0u);
    EXPECT_EQ(
        raised([] { [KVOldRoot poseAs:[Object class]]; }).rfind("NSInvalidArgumentException", 0),
        0u);
}

} // namespace
