/*
 * The WebScript scripting framework: a small language of Objective-C
 * statements over objects, evaluated by walking its syntax tree.
 *
 *   WebScript *ws = [WebScript webScript];
 *   id parser = [ws parser];
 *   [parser setString:@"id a = 2; [a stringValue];"];
 *   NMSStatements *s = [parser parse:@"Statements"];
 *   [s executeInScope:[ws theGlobalScope] debugger:[NMSDebugger defaultDebugger]];
 *
 * Errors (syntax, unknown names, bad operands, evaluation too deep) raise
 * NMSScriptException with a reason that names the line; an exception raised
 * by a method the script sends passes out unchanged.
 */
#ifndef MULTISCRIPT_MULTISCRIPT_H
#define MULTISCRIPT_MULTISCRIPT_H

#import <Foundation/Foundation.h>

#ifdef __cplusplus
extern "C" {
#endif
extern NSString *NMSScriptException;
#ifdef __cplusplus
}
#endif

/* The type of a declared variable; every WebScript variable holds objects. */
@interface NMSType : NSObject
+ (id)objectType;
@end

/* Debuggers are accepted and not used. */
@interface NMSDebugger : NSObject
+ (id)defaultDebugger;
@end

/* Variables of one scope; the names a scope has include its parents'. */
@interface NMSScope : NSObject {
    NSMutableDictionary *_variables;
    NSMutableDictionary *_types;
    NMSScope *_parent;
}
- (id)initWithParentScope:(NMSScope *)parent;
- (NMSScope *)parentScope;
- (NSDictionary *)variableTypes;
/* Whether the name is declared here or in an enclosing scope. */
- (BOOL)hasKey:(NSString *)key;
/* The variable's value (nil also for an undeclared name). */
- (id)valueForKey:(NSString *)key;
/* Sets the nearest declaration of the name; declares it here when none. */
- (void)takeValue:(id)value forKey:(NSString *)key;
/* Declares the name in this scope; raises when this scope has it already. */
- (void)declareKey:(NSString *)key type:(id)type initialValue:(id)value;
- (void)undeclareKey:(NSString *)key;
/* The outermost scope of the chain. */
- (NMSScope *)globalScope;
@end

/* A statement of a parsed text. */
@interface NMSStatement : NSObject {
    void *_program; /* shared ownership of the tree */
    void *_node;
}
- (id)executeInScope:(NMSScope *)scope debugger:(id)debugger;
@end

/* A statement that is one expression. */
@interface WOExpressionStatement : NMSStatement
- (id)expression;
@end

/* An expression of a parsed text. */
@interface NMSExpression : NSObject {
    void *_program;
    void *_node;
}
- (id)evaluateInScope:(NMSScope *)scope debugger:(id)debugger;
@end

/* A list of statements. */
@interface NMSStatements : NSObject {
    NSArray *_statements;
}
- (id)initWithArrayOfStatements:(NSArray *)statements;
- (NSArray *)statements;
/* Runs the statements in order; the value of the last expression
   statement run, or of a `return`. */
- (id)executeInScope:(NMSScope *)scope debugger:(id)debugger;
@end

/* The parser: one text at a time. */
@interface NMSParser : NSObject {
    NSString *_string;
    NSDictionary *_variableTypes;
}
- (void)setVariableTypes:(NSDictionary *)types;
- (void)setString:(NSString *)string;
/* Parses the text as the rule named ("Statements"); raises on a syntax
   error with the line and the token. */
- (id)parse:(NSString *)rule;
@end

/* The language object, one per process. */
@interface WebScript : NSObject {
    NMSScope *_globalScope;
}
+ (WebScript *)webScript;
- (BOOL)supportsScriptedClassRepresentation;
- (NMSScope *)theGlobalScope;
/* A new parser. */
- (NMSParser *)parser;
@end

/* An "@implementation" block of a parsed text; running it installs its
   methods on its class. */
@interface WOCategory : NMSStatement
/* The name of the class whose methods the block installs. */
- (NSString *)className;
@end

/* The categories of one text. */
@interface WOModule : NSObject {
    NSArray *_categories;
}
- (NSArray *)categories;
@end

/* Classes and categories from WebScript text. */
@interface NMSScriptedObject : NSObject {
    WOModule *_module;
    NMSScope *_scope;
    id _debugger;
}
/* Defines the class of "@interface ... @end @implementation ... @end" text
   (the first interface of the text) and returns it. */
+ (Class)scriptedClassForString:(NSString *)text scriptFlavor:(WebScript *)flavor;
/* Defines the class `name` as a subclass of `superName` with the methods
   of the text: method definitions, or one "@implementation" block whose
   class name is replaced by `name`. */
+ (Class)scriptedClassForString:(NSString *)text
                   scriptFlavor:(WebScript *)flavor
                 usingClassName:(NSString *)name
                 superClassName:(NSString *)superName;
/* The categories of text that holds only "@implementation" blocks, not yet
   installed; raises on anything else. */
+ (id)scriptedObjectForString:(NSString *)text scriptFlavor:(WebScript *)flavor;
- (WOModule *)module;
/* A scope of its own inside the language's global scope. */
- (NMSScope *)scope;
- (id)debugger;
@end

#endif
