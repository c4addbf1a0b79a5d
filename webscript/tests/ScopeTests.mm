// Namespaces as scopes held in variables, shadowing, and per-object
// extension.
#include "WebScriptTesting.h"

#import <KelCore/ZNNamespace.h>

#include <objc/runtime.h>

@interface NSObject (WebScriptScopeTests)
- (id)valueForKey:(NSString *)key;
- (BOOL)hasKey:(NSString *)key;
- (NSDictionary *)variableTypes;
@end

namespace {

class WebScriptScopes : public WebScriptTest {
  protected:
    id var(NSString *name, id scope) {
        return [[interp getValueForVariableNamed:name inScope:scope otherFlags:0] objCObjectValue];
    }
    void set(NSString *name, id scope, id value) {
        [interp setVariableNamed:name
                         inScope:scope
                         toValue:[ZNObjCObject valueWithObjCObjectValue:value]
                      otherFlags:0];
    }
};

TEST_F(WebScriptScopes, NamespacesAreScopesInVariables) {
    id global = [interp _getWebScriptScope:nil];
    ASSERT_TRUE(global);
    EXPECT_EQ([interp _getWebScriptScope:ZNScopeLocal], global);
    EXPECT_EQ([interp _getWebScriptScope:ZNScopeGlobal], global);
    EXPECT_EQ([interp getNamespaceNamed:@"wsNsMissing" inNamespace:nil create:NO], nil);
    EXPECT_FALSE([global hasKey:@"wsNsMissing"]);

    ZNNamespace *outer = [interp getNamespaceNamed:@"wsNsOuter" inNamespace:nil create:YES];
    ZNNamespace *inner = [interp getNamespaceNamed:@"wsNsInner" inNamespace:outer create:YES];
    ASSERT_TRUE(outer && inner);
    id outerScope = [global valueForKey:@"wsNsOuter"];
    EXPECT_EQ([interp _getWebScriptScope:outer], outerScope);
    EXPECT_EQ([interp _getWebScriptScope:inner], [outerScope valueForKey:@"wsNsInner"]);
    EXPECT_FALSE([global hasKey:@"wsNsInner"]);

    ZNNamespace *again = [interp getNamespaceNamed:@"wsNsOuter" inNamespace:nil create:NO];
    EXPECT_NE(again, outer);
    EXPECT_EQ([interp _getWebScriptScope:again], outerScope);

    // Text evaluated in a namespace declares its variables there.
    [interp evalString:@"id wsNsVar = 7;" inNamespaceName:@"wsNsOuter.wsNsInner"];
    EXPECT_EQ([var(@"wsNsVar", inner) intValue], 7);
    EXPECT_FALSE([global hasKey:@"wsNsVar"]);
}

TEST_F(WebScriptScopes, WhatIsNotANamespace) {
    eval(@"id wsNsNumber = 3;");
    std::string e = describe(
        ZNGuard([&] { [interp getNamespaceNamed:@"wsNsNumber" inNamespace:nil create:YES]; }));
    EXPECT_NE(e.find("wsNsNumber in"), std::string::npos) << e;
    EXPECT_NE(e.find("is not a namespace"), std::string::npos) << e;
    ZNNamespace *bogus = [ZNNamespace namespaceWithName:@"wsNsNumber"
                                            inNamespace:nil
                                               inInterp:interp];
    e = describe(ZNGuard([&] { [interp _getWebScriptScope:bogus]; }));
    EXPECT_EQ(e, "NSGenericException: wsNsNumber is not a namespace");
    e = describe(ZNGuard([&] { [interp _getWebScriptScope:@"elsewhere"]; }));
    EXPECT_EQ(e, "NSGenericException: illegal namespace elsewhere");
    EXPECT_EQ([var(@"wsNsNumber", nil) intValue], 3);
    // A global name is no namespace inside another one.
    ZNNamespace *holder = [interp getNamespaceNamed:@"wsNsHolder" inNamespace:nil create:YES];
    [interp getNamespaceNamed:@"wsNsGlobalToo" inNamespace:nil create:YES];
    EXPECT_EQ([interp getNamespaceNamed:@"wsNsGlobalToo" inNamespace:holder create:NO], nil);
}

TEST_F(WebScriptScopes, SettingAnOuterNameShadowsIt) {
    ZNNamespace *ns = [interp getNamespaceNamed:@"wsShadow" inNamespace:nil create:YES];
    set(@"wsShadowed", nil, @"outer");
    set(@"wsShadowed", ns, @"inner");
    EXPECT_TRUE([var(@"wsShadowed", nil) isEqual:@"outer"]);
    EXPECT_TRUE([var(@"wsShadowed", ns) isEqual:@"inner"]);
    set(@"wsShadowed", ns, @"again");
    EXPECT_TRUE([var(@"wsShadowed", ns) isEqual:@"again"]);
    [interp undeclareVariableNamed:@"wsShadowed" inScope:ns];
    EXPECT_TRUE([var(@"wsShadowed", ns) isEqual:@"outer"]);
    // The globals the interpreter sets itself.
    EXPECT_EQ(var(@"interp", nil), interp);
    EXPECT_EQ(var(@"C", nil), [ZNCDatum class]);
}

TEST_F(WebScriptScopes, ExtendingOneObject) {
    NSMutableString *object = [NSMutableString stringWithString:@"plain"];
    NSMutableString *other = [NSMutableString stringWithString:@"other"];
    Class base = object_getClass(object);
    [interp extendObject:object withSourceCode:@"- wsOne { return 1; }"];
    Class first = object_getClass(object);
    NSString *name =
        [NSString stringWithFormat:@"@%s@%lx", class_getName(base), (unsigned long)object];
    EXPECT_TRUE([NSStringFromClass(first) isEqual:name]) << class_getName(first);
    EXPECT_EQ(class_getSuperclass(first), base);
    EXPECT_EQ([[object performSelector:sel_registerName("wsOne")] intValue], 1);
    EXPECT_FALSE([other respondsToSelector:sel_registerName("wsOne")]);
    EXPECT_TRUE([[object uppercaseString] isEqual:@"PLAIN"]);

    // Again: from the base class, under the same name; the first methods are gone.
    [interp extendObject:object withSourceCode:@"- wsTwo { return [self uppercaseString]; }"];
    Class second = object_getClass(object);
    EXPECT_NE(second, first);
    EXPECT_EQ(class_getSuperclass(second), base);
    EXPECT_TRUE([NSStringFromClass(second) isEqual:name]);
    EXPECT_TRUE([[object performSelector:sel_registerName("wsTwo")] isEqual:@"PLAIN"]);
    EXPECT_FALSE([object respondsToSelector:sel_registerName("wsOne")]);

    for (id notInstance : {(id)nil, (id)[NSObject class]}) {
        std::string e =
            describe(ZNGuard([&] { [interp _extendObject:notInstance withSourceCode:@""]; }));
        EXPECT_NE(e.find("is not an instance"), std::string::npos) << e;
    }
    std::string e =
        describe(ZNGuard([&] { [interp extendObject:other withSourceCode:@"- x { 1 +; }"]; }));
    EXPECT_NE(e.find("line 1"), std::string::npos) << e;
    EXPECT_EQ(object_getClass(other), base);
}

} // namespace
