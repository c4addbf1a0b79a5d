// Classes and categories from WebScript text: the entries that take one
// kind of definition each, over the statements the parser makes.
#import <MultiScript/MultiScript.h>

#include "NMSStatementTree.h"

#include <KelCore/KelCore.h>

namespace {

NSArray *parsed(NSString *text) {
    NMSParser *parser = [[WebScript webScript] parser];
    [parser setString:text];
    return [[parser parse:@"Statements"] statements];
}

NMSScope *scopeIn(WebScript *flavor) {
    WebScript *language = flavor ? flavor : [WebScript webScript];
    return [[[NMSScope alloc] initWithParentScope:[language theGlobalScope]] autorelease];
}

bool startsWith(NSString *text, const char *word) {
    const char *p = [text UTF8String];
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        p++;
    return !strncmp(p, word, strlen(word));
}

} // namespace

@implementation WOCategory

- (NSString *)className {
    return [NSString stringWithUTF8String:[self _node]->text.c_str()];
}

- (void)_setClassName:(NSString *)name {
    [self _node]->text = [name UTF8String];
}

@end

@implementation WOModule

- (id)_initWithCategories:(NSArray *)categories {
    if ((self = [super init]))
        _categories = [categories copy];
    return self;
}

- (void)dealloc {
    [_categories release];
    [super dealloc];
}

- (NSArray *)categories {
    return _categories;
}

@end

@implementation NMSScriptedObject

+ (Class)scriptedClassForString:(NSString *)text scriptFlavor:(WebScript *)flavor {
    NSArray *statements = parsed(text);
    NSString *name = nil;
    for (NSUInteger i = 0; i < [statements count] && !name; i++) {
        nms::Node *node = [[statements objectAtIndex:i] _node];
        if (node->kind == nms::Kind::Interface)
            name = [NSString stringWithUTF8String:node->text.c_str()];
    }
    if (!name)
        [NSException raise:NMSScriptException format:@"no @interface in the class text"];
    [[[[NMSStatements alloc] initWithArrayOfStatements:statements] autorelease]
        executeInScope:scopeIn(flavor)
              debugger:[NMSDebugger defaultDebugger]];
    return NSClassFromString(name);
}

+ (Class)scriptedClassForString:(NSString *)text
                   scriptFlavor:(WebScript *)flavor
                 usingClassName:(NSString *)name
                 superClassName:(NSString *)superName {
    if (!name || !superName)
        [NSException raise:NSInvalidArgumentException
                    format:@"a class needs a name and a superclass"];
    Class superclass = ZNClass_Load([superName UTF8String]);
    if (!superclass)
        [NSException raise:NMSScriptException format:@"unknown superclass \"%@\"", superName];
    // Methods alone go into a block of their own on the text's first line,
    // so that errors keep their line numbers.
    NSString *source = startsWith(text, "@implementation")
                           ? text
                           : [NSString stringWithFormat:@"@implementation NSObject %@\n@end", text];
    NSArray *statements = parsed(source);
    for (NSUInteger i = 0; i < [statements count]; i++)
        if (![[statements objectAtIndex:i] isKindOfClass:[WOCategory class]])
            [NSException raise:NMSScriptException format:@"only methods can extend a class"];
    ZNDStrHolder err;
    Class cls = ZNClass_Create(superclass, [name UTF8String], ZNOpt_ClassRedefineOk, &err);
    if (!cls)
        [NSException raise:NMSScriptException
                    format:@"cannot define class %@: %s", name, err.c_str()];
    if (!ZNClass_Register(cls))
        [NSException raise:NMSScriptException format:@"cannot register class %@", name];
    NMSScope *scope = scopeIn(flavor);
    for (NSUInteger i = 0; i < [statements count]; i++) {
        WOCategory *category = [statements objectAtIndex:i];
        [category _setClassName:name];
        [category executeInScope:scope debugger:[NMSDebugger defaultDebugger]];
    }
    return cls;
}

+ (id)scriptedObjectForString:(NSString *)text scriptFlavor:(WebScript *)flavor {
    NSArray *statements = parsed(text);
    for (NSUInteger i = 0; i < [statements count]; i++)
        if (![[statements objectAtIndex:i] isKindOfClass:[WOCategory class]])
            [NSException raise:NMSScriptException
                        format:@"a category text holds only @implementation blocks"];
    NMSScriptedObject *object = [[[self alloc] init] autorelease];
    object->_module = [[WOModule alloc] _initWithCategories:statements];
    object->_scope = [scopeIn(flavor) retain];
    object->_debugger = [[NMSDebugger defaultDebugger] retain];
    return object;
}

- (void)dealloc {
    [_module release];
    [_scope release];
    [_debugger release];
    [super dealloc];
}

- (WOModule *)module {
    return _module;
}

- (NMSScope *)scope {
    return _scope;
}

- (id)debugger {
    return _debugger;
}

@end
