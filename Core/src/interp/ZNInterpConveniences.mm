// Conveniences built on the language protocol: evaluation by namespace name,
// variables by dotted name and key-value access to variables.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNNamespace.h>

#include <objc/runtime.h>

namespace {
void warnBackCompatibility(bool &warned, SEL selector) {
    if (warned)
        return;
    warned = true;
    ZNWarning("Backcompatibility method %c[%s %s] called.", '-', "ZNInterp", sel_getName(selector));
}
bool setObjectWarned = false;
bool objectForKeyWarned = false;
} // namespace

@implementation ZNInterp (ZNConveniences)

- (id)evalString:(NSString *)source {
    return [self evaluate:source interactor:nil debugger:nil scope:nil otherFlags:0];
}

- (id)evalFile:(NSString *)path {
    return [self evaluateFile:path interactor:nil debugger:nil scope:nil otherFlags:0];
}

- (id)evalString:(NSString *)source inNamespaceName:(NSString *)namespaceName {
    ZNNamespace *scope = namespaceName ? [self _getNamespaceForKey:namespaceName
                                                     lastComponent:NULL
                                                            create:YES]
                                       : nil;
    return [self evaluate:source interactor:nil debugger:nil scope:scope otherFlags:0];
}

- (id)evalFile:(NSString *)path inNamespaceName:(NSString *)namespaceName {
    ZNNamespace *scope = namespaceName ? [self _getNamespaceForKey:namespaceName
                                                     lastComponent:NULL
                                                            create:YES]
                                       : nil;
    return [self evaluateFile:path interactor:nil debugger:nil scope:scope otherFlags:0];
}

+ (NSRange)expressionRange:(NSString *)text forRange:(NSRange)range {
    NSUInteger length = [text length];
    for (;;) {
        range = [text lineRangeForRange:range];
        if (range.location + range.length >= length)
            return range;
        if ([self isExpressionComplete:[text substringWithRange:range]])
            return range;
        range.length++;
    }
}

- (void)setVariable:(NSString *)name toValue:(id)value {
    ZNNamespace *scope = [self _getNamespaceForKey:name lastComponent:&name create:YES];
    [self setVariableNamed:name inScope:scope toValue:value otherFlags:0];
}

- (id)getVariable:(NSString *)name {
    ZNNamespace *scope = [self _getNamespaceForKey:name lastComponent:&name create:NO];
    return [self getValueForVariableNamed:name inScope:scope otherFlags:0];
}

- (void)znTakeValue:(id)object forKey:(NSString *)key {
    [self setVariable:key toValue:[self valueForObject:object flags:0]];
}

- (void)takeValue:(id)object forKey:(NSString *)key {
    [self setVariable:key toValue:[self valueForObject:object flags:0]];
}

- (id)znValueForKey:(NSString *)key {
    return [self objectForValue:[self getVariable:key] flags:0];
}

- (id)valueForKey:(NSString *)key {
    return [self objectForValue:[self getVariable:key] flags:0];
}

- (void)setObject:(id)object forKey:(NSString *)key {
    warnBackCompatibility(setObjectWarned, _cmd);
    [self setVariable:key toValue:[self valueForObject:object flags:0]];
}

- (id)objectForKey:(NSString *)key {
    warnBackCompatibility(objectForKeyWarned, _cmd);
    return [self objectForValue:[self getVariable:key] flags:0];
}

- (BOOL)znHasKey:(NSString *)key {
    return ZNGuard([&] { [self znValueForKey:key]; }) == nil;
}

- (NSEnumerator *)znKeyEnumerator {
    return nil;
}

@end
