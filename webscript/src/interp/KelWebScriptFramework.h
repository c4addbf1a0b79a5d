// What the bridge sends to the framework's objects, which it reaches only
// by name.
#pragma once

#import <Foundation/Foundation.h>

// Declares the framework's messages on NSObject so that calls through `id` or a looked-up `Class`
// compile without the framework's header. The declaration adds no method bodies, so a receiver
// that lacks one raises at run time, not at build time. Argument and return types must stay
// compatible with MultiScript.h, since callers are compiled from these. Text goes to a parser
// through `setString:` before `parse:`, whose statements then run in a scope.
@interface NSObject (KelWebScriptFramework)
+ (id)webScript;
+ (id)objectType;
+ (id)defaultDebugger;
+ (id)scriptedClassForString:(NSString *)text scriptFlavor:(id)flavor;
+ (id)scriptedClassForString:(NSString *)text
                scriptFlavor:(id)flavor
              usingClassName:(NSString *)name
              superClassName:(NSString *)superName;
+ (id)scriptedObjectForString:(NSString *)text scriptFlavor:(id)flavor;
- (BOOL)supportsScriptedClassRepresentation;
- (id)theGlobalScope;
- (id)parser;
- (void)setVariableTypes:(NSDictionary *)types;
- (void)setString:(NSString *)string;
- (id)parse:(NSString *)rule;
- (NSArray *)statements;
- (id)initWithArrayOfStatements:(NSArray *)statements;
- (id)executeInScope:(id)scope debugger:(id)debugger;
- (id)expression;
- (id)evaluateInScope:(id)scope debugger:(id)debugger;
- (id)module;
- (id)scope;
- (id)globalScope;
- (id)debugger;
- (NSArray *)categories;
- (BOOL)hasKey:(NSString *)key;
- (id)parentScope;
- (NSDictionary *)variableTypes;
- (void)takeValue:(id)value forKey:(NSString *)key;
- (void)declareKey:(NSString *)key type:(id)type initialValue:(id)value;
- (void)undeclareKey:(NSString *)key;
- (id)initWithParentScope:(id)parent;
@end
