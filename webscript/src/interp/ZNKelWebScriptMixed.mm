// Mixed WebScript source: completeness for interactors, and the splitting
// of text into statements, classes and categories, each evaluated through
// its own entry of the framework.
#import <KelWebScript/ZNKelWebScriptInterp.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#import <KelCore/ZNObjC.h>
#include <KelWebScript/KelWebScript.h>

#include "KelWebScriptFramework.h"

#include <string.h>

#include <string>

namespace {

// The text as zero-terminated UTF-8 bytes, kept alive by the pool.
const char *bytesOf(NSString *text) {
    const char *bytes = [text UTF8String];
    return bytes ? bytes : "";
}

bool startsWith(const char *p, const char *word) { return !strncmp(p, word, strlen(word)); }

// Segments of one text, each after as many newlines as the text has before
// it, so that errors name lines of the whole text.
struct Segments {
    const char *counted; // newlines before this are in `lines`
    size_t lines = 0;
    NSString *make(const char *start, const char *end);
};

NSString *Segments::make(const char *start, const char *end) {
    for (; counted < start; counted++)
        if (*counted == '\n')
            lines++;
    std::string bytes(lines, '\n');
    bytes.append(start, (size_t)(end - start));
    return [[[NSString alloc] initWithBytes:bytes.data()
                                     length:bytes.size()
                                   encoding:NSUTF8StringEncoding] autorelease];
}

// Past the "@end" at or after p and the blanks after it; *found says
// whether there was one (else the end of text).
const char *pastEnd(const char *p, bool *found) {
    const char *end = KelWebScript_FindToken(p, "@end");
    *found = *end != 0;
    return *found ? KelWebScript_SkipBlanks(end + 4) : end;
}

} // namespace

@implementation ZNKelWebScriptInterp (MixedSource)

+ (BOOL)isExpressionComplete:(NSString *)text {
    const char *bytes = bytesOf(text);
    size_t length = strlen(bytes);
    if (!strcmp(bytes, "\n"))
        return YES;
    if (length > 3 && !strcmp(bytes + length - 3, ";;\n"))
        return YES;
    int depth = 1;
    const char *end = KelWebScript_ScanToClose(bytes, 0, &depth, YES);
    return depth == 0 && !*end;
}

- (id)_evaluateMixedString:(NSString *)text inScope:(id)scope {
    id result = nil;
    const char *p = bytesOf(text);
    Segments segments{p};
    for (;;) {
        const char *start = p;
        p = KelWebScript_SkipBlanks(p);
        if (!*p)
            return result;
        bool found = false;
        if (startsWith(p, "@interface")) {
            p = pastEnd(p + 10, &found);
            if (found && startsWith(p, "@implementation"))
                p = pastEnd(p + 15, &found);
            result = [self _evaluateClassString:segments.make(start, p)];
        } else if (startsWith(p, "@implementation")) {
            p = pastEnd(p + 15, &found);
            result = [self _evaluateCategoryString:segments.make(start, p)];
        } else {
            const char *category = KelWebScript_FindToken(p, "@implementation");
            const char *cls = KelWebScript_FindToken(p, "@interface");
            p = category < cls ? category : cls;
            result = [self _evaluateSimpleString:segments.make(start, p) inScope:scope];
        }
    }
}

- (id)_evaluateSimpleString:(NSString *)text inScope:(id)scope {
    id debugger = [[ZNKelWebScriptInterp classNMSDebugger] defaultDebugger];
    id parser = [[[ZNKelWebScriptInterp classWebScript] webScript] parser];
    ZNAssert(scope && parser);
    // Inner names first, so that an outer scope's type of a name wins.
    NSMutableDictionary *types = [NSMutableDictionary dictionary];
    for (id s = scope; s; s = [s parentScope])
        [types addEntriesFromDictionary:[s variableTypes]];
    [parser setVariableTypes:types];
    [parser setString:[text stringByAppendingString:@"\n;"]];
    id statements = [parser parse:@"Statements"];
    ZNAssert([statements isKindOfClass:[ZNKelWebScriptInterp classNMSStatements]]);
    NSArray *list = [statements statements];
    id last = [list lastObject];
    id expression = nil;
    if (last && [last isKindOfClass:[ZNKelWebScriptInterp classWOExpressionStatement]] &&
        (expression = [last expression])) {
        statements = [[[[ZNKelWebScriptInterp classNMSStatements] alloc]
            initWithArrayOfStatements:[list subarrayWithRange:NSMakeRange(0, [list count] - 1)]]
            autorelease];
    }
    [statements executeInScope:scope debugger:debugger];
    if (!expression)
        return nil;
    return [ZNObjCObject valueWithObjCObjectValue:[expression evaluateInScope:scope
                                                                     debugger:debugger]];
}

- (id)_evaluateClassString:(NSString *)text {
    id cls = [[ZNKelWebScriptInterp classNMSScriptedObject]
        scriptedClassForString:text
                  scriptFlavor:[[ZNKelWebScriptInterp classWebScript] webScript]];
    return [ZNObjCObject valueWithObjCObjectValue:cls];
}

- (id)_evaluateCategoryString:(NSString *)text {
    id scripted = [[ZNKelWebScriptInterp classNMSScriptedObject]
        scriptedObjectForString:text
                   scriptFlavor:[[ZNKelWebScriptInterp classWebScript] webScript]];
    id module = [scripted module];
    id scope = [[scripted scope] globalScope];
    id debugger = [scripted debugger];
    ZNAssert([module isKindOfClass:[ZNKelWebScriptInterp classWOModule]]);
    ZNAssert([scope isKindOfClass:[ZNKelWebScriptInterp classNMSScope]]);
    ZNAssert([debugger isKindOfClass:[ZNKelWebScriptInterp classNMSDebugger]]);
    NSArray *categories = [module categories];
    ZNAssert([categories isKindOfClass:[NSArray class]]);
    for (NSUInteger i = 0; i < [categories count]; i++) {
        id category = [categories objectAtIndex:i];
        ZNAssert([category isKindOfClass:[ZNKelWebScriptInterp classWOCategory]]);
        [category executeInScope:scope debugger:debugger];
    }
    return nil;
}

@end
