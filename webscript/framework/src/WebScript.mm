// The language object, the parser and the statement objects over parsed
// trees.
#import <MultiScript/MultiScript.h>

#include "NMSEval.h"
#include "NMSLock.h"
#include "NMSParseContext.h"
#include "NMSStatementTree.h"

#include <KelCore/KelCore.h>

#include <memory>

using nms::Node;
using nms::Program;

namespace {

using ProgramRef = std::shared_ptr<Program>;

ProgramRef *holdProgram(const ProgramRef &program) { return new ProgramRef(program); }

nms::Frame frameFor(NMSScope *scope, void *program) {
    if (!scope)
        [NSException raise:NSInvalidArgumentException format:@"no scope to evaluate in"];
    nms::Frame frame{scope};
    frame.program = static_cast<ProgramRef *>(program);
    return frame;
}

} // namespace

@interface NMSStatement (Tree)
- (id)_initWithProgram:(const ProgramRef &)program node:(Node *)node;
- (id)_executeInScope:(NMSScope *)scope returned:(BOOL *)returned;
@end

@interface NMSExpression (Tree)
- (id)_initWithProgram:(const ProgramRef &)program node:(Node *)node;
@end

@implementation NMSStatement

- (id)_initWithProgram:(const ProgramRef &)program node:(Node *)node {
    if ((self = [super init])) {
        _program = holdProgram(program);
        _node = node;
    }
    return self;
}

- (void)dealloc {
    delete static_cast<ProgramRef *>(_program);
    [super dealloc];
}

- (Node *)_node {
    return static_cast<Node *>(_node);
}

- (id)_executeInScope:(NMSScope *)scope returned:(BOOL *)returned {
    nms::Frame frame = frameFor(scope, _program);
    id result = nil;
    Node *node = static_cast<Node *>(_node);
    nms::locked([&] {
        nms::Flow flow = nms::execute(node, frame, &result);
        if (flow == nms::Flow::Break || flow == nms::Flow::Continue)
            nms::fail(node, @"%s outside a loop", flow == nms::Flow::Break ? "break" : "continue");
        *returned = flow == nms::Flow::Return;
    });
    return result;
}

- (id)executeInScope:(NMSScope *)scope debugger:(id)debugger {
    (void)debugger;
    BOOL returned = NO;
    return [self _executeInScope:scope returned:&returned];
}

@end

@implementation NMSExpression

- (id)_initWithProgram:(const ProgramRef &)program node:(Node *)node {
    if ((self = [super init])) {
        _program = holdProgram(program);
        _node = node;
    }
    return self;
}

- (void)dealloc {
    delete static_cast<ProgramRef *>(_program);
    [super dealloc];
}

- (id)evaluateInScope:(NMSScope *)scope debugger:(id)debugger {
    (void)debugger;
    nms::Frame frame = frameFor(scope, _program);
    id result = nil;
    Node *node = static_cast<Node *>(_node);
    nms::locked([&] { result = nms::evaluate(node, frame); });
    return result;
}

@end

@implementation WOExpressionStatement

- (id)expression {
    Node *node = static_cast<Node *>(_node);
    return [[[NMSExpression alloc] _initWithProgram:*static_cast<ProgramRef *>(_program)
                                               node:node->kids[0]] autorelease];
}

@end

@implementation NMSStatements

- (id)initWithArrayOfStatements:(NSArray *)statements {
    if ((self = [super init]))
        _statements = [statements copy];
    return self;
}

- (void)dealloc {
    [_statements release];
    [super dealloc];
}

- (NSArray *)statements {
    return _statements;
}

- (id)executeInScope:(NMSScope *)scope debugger:(id)debugger {
    id result = nil;
    NSUInteger count = [_statements count];
    (void)debugger;
    BOOL returned = NO;
    NSArray *statements = _statements;
    nms::locked([&] {
        for (NSUInteger i = 0; i < count && !returned; i++) {
            id statement = [statements objectAtIndex:i];
            result = [statement isKindOfClass:[NMSStatement class]]
                         ? [statement _executeInScope:scope returned:&returned]
                         : [statement executeInScope:scope debugger:debugger];
        }
    });
    return result;
}

@end

@implementation NMSParser

- (void)dealloc {
    [_string release];
    [_variableTypes release];
    [super dealloc];
}

- (void)setVariableTypes:(NSDictionary *)types {
    [_variableTypes autorelease];
    _variableTypes = [types copy];
}

- (void)setString:(NSString *)string {
    [_string autorelease];
    _string = [string copy];
}

- (id)parse:(NSString *)rule {
    if (rule && ![rule isEqualToString:@"Statements"])
        [NSException raise:NSInvalidArgumentException format:@"no rule named \"%@\"", rule];
    NSData *bytes = [(_string ? _string : @"") dataUsingEncoding:NSUTF8StringEncoding];
    nms::ParseContext ctx;
    ctx.text = static_cast<const char *>([bytes bytes]);
    ctx.length = [bytes length];
    ctx.program = std::make_shared<Program>();
    if (!nms::parse(&ctx))
        [NSException raise:NMSScriptException format:@"%s", ctx.error.c_str()];
    NSMutableArray *list = [NSMutableArray array];
    for (Node *node : ctx.program->root->kids) {
        if (node->kind == nms::Kind::Empty)
            continue;
        Class cls = node->kind == nms::Kind::ExprStmt         ? [WOExpressionStatement class]
                    : node->kind == nms::Kind::Implementation ? [WOCategory class]
                                                              : [NMSStatement class];
        id statement = [[cls alloc] _initWithProgram:ctx.program node:node];
        [list addObject:statement];
        [statement release];
    }
    return [[[NMSStatements alloc] initWithArrayOfStatements:list] autorelease];
}

@end

@implementation WebScript

+ (WebScript *)webScript {
    static WebScript *shared = [[WebScript alloc] init];
    return shared;
}

- (id)init {
    if ((self = [super init]))
        _globalScope = [[NMSScope alloc] initWithParentScope:nil];
    return self;
}

- (void)dealloc {
    [_globalScope release];
    [super dealloc];
}

- (BOOL)supportsScriptedClassRepresentation {
    return YES;
}

- (NMSScope *)theGlobalScope {
    return _globalScope;
}

- (NMSParser *)parser {
    return [[[NMSParser alloc] init] autorelease];
}

@end
