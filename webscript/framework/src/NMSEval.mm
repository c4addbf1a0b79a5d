// The tree walk of WebScript: statements, expressions and message sends
// through the core's send road.
#include "NMSEval.h"
#include "NMSLock.h"
#include "NMSScopePrivate.h"

#include <KelCore/KelCore.h>

#include <objc/runtime.h>

#include <math.h>
#include <string.h>

NSString *NMSScriptException = @"NMSScriptException";

namespace nms {
namespace {

// Deep enough for any hand-written script, shallow enough that a runaway
// recursion raises long before the thread's stack runs out.
const int kMaxDepth = 3000;
thread_local int tDepth = 0;

struct DepthGuard {
    explicit DepthGuard(Node *node) {
        if (++tDepth > kMaxDepth) {
            --tDepth;
            fail(node, @"evaluation too deep (more than %d levels)", kMaxDepth);
        }
    }
    ~DepthGuard() { --tDepth; }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;
};

NSString *shown(id value) { return value ? [value description] : @"nil"; }

bool truth(id value) {
    if (!value || value == ZNNilObject)
        return false;
    if ([value isKindOfClass:[NSNumber class]])
        return [(NSNumber *)value doubleValue] != 0.0;
    return true;
}

id boolean(bool value) { return [NSNumber numberWithBool:value]; }

bool isIntegral(NSNumber *n) {
    const char *t = [n objCType];
    return t && *t && strchr("cCsSiIlLqQB", *t);
}

NSNumber *number(Node *node, id value, const char *op) {
    if (!value || ![value isKindOfClass:[NSNumber class]])
        fail(node, @"cannot apply \"%s\" to %@", op, shown(value));
    return value;
}

id arithmetic(Node *node, Kind kind, id left, id right) {
    static const char *ops[] = {"+", "-", "*", "/", "%"};
    const char *op = ops[kind == Kind::Add   ? 0
                         : kind == Kind::Sub ? 1
                         : kind == Kind::Mul ? 2
                         : kind == Kind::Div ? 3
                                             : 4];
    NSNumber *a = number(node, left, op);
    NSNumber *b = number(node, right, op);
    if (isIntegral(a) && isIntegral(b)) {
        long long x = [a longLongValue], y = [b longLongValue], r = 0;
        bool overflow = false;
        switch (kind) {
        case Kind::Add: overflow = __builtin_add_overflow(x, y, &r); break;
        case Kind::Sub: overflow = __builtin_sub_overflow(x, y, &r); break;
        case Kind::Mul: overflow = __builtin_mul_overflow(x, y, &r); break;
        default:
            if (y == 0)
                fail(node, @"division by zero");
            if (x == LLONG_MIN && y == -1)
                overflow = true;
            else
                r = kind == Kind::Div ? x / y : x % y;
            break;
        }
        if (!overflow)
            return [NSNumber numberWithLongLong:r];
    }
    double x = [a doubleValue], y = [b doubleValue];
    switch (kind) {
    case Kind::Add: return [NSNumber numberWithDouble:x + y];
    case Kind::Sub: return [NSNumber numberWithDouble:x - y];
    case Kind::Mul: return [NSNumber numberWithDouble:x * y];
    case Kind::Div: return [NSNumber numberWithDouble:x / y];
    default: return [NSNumber numberWithDouble:fmod(x, y)];
    }
}

bool equal(id a, id b) {
    if (a == ZNNilObject)
        a = nil;
    if (b == ZNNilObject)
        b = nil;
    if (!a || !b)
        return a == b;
    return a == b || [a isEqual:b];
}

NSComparisonResult compare(Node *node, id a, id b) {
    if (!a || !b)
        fail(node, @"cannot compare %@ with %@", shown(a), shown(b));
    if (![a respondsToSelector:@selector(compare:)])
        fail(node, @"%@ cannot be compared", shown(a));
    return [a compare:b];
}

// Names: the scope chain, then instance variables of the receiver, then
// classes (loading them on demand).
// Values read are kept by the pool: another thread may change the variable
// while a send of this one runs.
id lookup(Node *node, Frame &frame) {
    id value = nil;
    if (NMSScope_Lookup(frame.scope, node->name, &value))
        return [[value retain] autorelease];
    if (frame.self && ZNIvar_Has(frame.self, nullptr, node->name))
        return [[ZNIvar_Get(frame.self, nullptr, node->name) retain] autorelease];
    if (Class cls = ZNClass_Load(node->text.c_str()))
        return cls;
    fail(node, @"unknown name \"%@\"", node->name);
}

void assign(Node *node, Frame &frame, id value) {
    if (NMSScope_Assign(frame.scope, node->name, value))
        return;
    if (frame.self && ZNIvar_Has(frame.self, nullptr, node->name)) {
        ZNIvar_Set(frame.self, nullptr, value, node->name);
        return;
    }
    fail(node, @"undeclared variable \"%@\"", node->name);
}

id send(Node *node, Frame &frame) {
    Node *target = node->kids[0];
    bool toSuper = target->kind == Kind::Super;
    id receiver = toSuper ? frame.self : evaluate(target, frame);
    int count = (int)node->kids.size() + 1;
    void *stackValues[8];
    std::vector<void *> heapValues;
    void **values = stackValues;
    if (count > 8) {
        heapValues.resize((size_t)count);
        values = heapValues.data();
    }
    for (size_t i = 1; i < node->kids.size(); i++)
        values[i + 1] = evaluate(node->kids[i], frame);
    if (toSuper && !frame.definingClass)
        fail(node, @"super outside a method");
    if (!receiver)
        return nil;
    if (!node->selector)
        node->selector = sel_registerName(node->text.c_str());
    values[0] = receiver;
    values[1] = (void *)node->selector;
    ZNDStrHolder err;
    ZNMethodDesc buffer;
    ZNMethodDesc *desc;
    ZNSendCacheEntry *entry = nullptr;
    ZNSuperTarget super;
    if (toSuper) {
        Class start = frame.definingClass;
        if (class_isMetaClass(object_getClass(receiver)) && !class_isMetaClass(start))
            start = object_getClass(start);
        super.self = receiver;
        super.super_class = class_getSuperclass(start);
        Class cls = super.super_class;
        desc =
            cls ? ZNSend_FindMethod(receiver, &cls, node->selector, nullptr, &buffer, nullptr, &err)
                : nullptr;
        if (!cls)
            fail(node, @"no superclass for super");
    } else {
        desc = ZNSend_FindCached(receiver, node->selector, &buffer, &entry, &err);
    }
    if (!desc)
        fail(node, @"%s", err.c_str());
    ZNSendPool pool;
    ZNSend_PoolBeginMarked(&pool, receiver, entry);
    id result = nil;
    id exception = nil;
    int held = lockSuspend();
    int failed = toSuper ? ZNSend_Call(&err, ZNLang_ObjC, ZNSEND_SUPER, &super, desc, count, values,
                                       &result, &exception, 0, 0)
                         : ZNSend_CallEntry(&err, ZNLang_ObjC, entry, receiver, desc, count, values,
                                            &result, &exception, 0, 0);
    lockResume(held);
    [result retain];
    [exception retain];
    if (id used = ZNSend_PoolEnd(&pool, failed))
        [used release];
    [result autorelease];
    [exception autorelease];
    if (failed) {
        if (exception)
            ZNException_Reraise(exception);
        fail(node, @"%s", err.c_str());
    }
    return result;
}

} // namespace

void fail(Node *node, NSString *format, ...) {
    va_list args;
    va_start(args, format);
    NSString *message = [[[NSString alloc] initWithFormat:format arguments:args] autorelease];
    va_end(args);
    [NSException raise:NMSScriptException format:@"%@ at line %d", message, node ? node->line : 0];
    __builtin_unreachable();
}

id evaluate(Node *node, Frame &frame) {
    DepthGuard depth(node);
    switch (node->kind) {
    case Kind::Literal: return node->value;
    case Kind::Var: return lookup(node, frame);
    case Kind::ClassRef: return node->cls;
    case Kind::Self: return frame.self;
    case Kind::Super: fail(node, @"super is only a receiver");
    case Kind::Array: {
        NSMutableArray *array = [NSMutableArray arrayWithCapacity:node->kids.size()];
        for (Node *k : node->kids) {
            id v = evaluate(k, frame);
            [array addObject:v ? v : ZNNilObject];
        }
        return array;
    }
    case Kind::Dict: {
        NSMutableDictionary *dict = [NSMutableDictionary dictionary];
        for (size_t i = 0; i + 1 < node->kids.size(); i += 2) {
            id key = evaluate(node->kids[i], frame);
            id v = evaluate(node->kids[i + 1], frame);
            if (!key)
                fail(node->kids[i], @"nil dictionary key");
            [dict setObject:v ? v : ZNNilObject forKey:key];
        }
        return dict;
    }
    case Kind::Send: return send(node, frame);
    case Kind::Assign: {
        id v = evaluate(node->kids[1], frame);
        assign(node->kids[0], frame, v);
        return v;
    }
    case Kind::AddAssign:
    case Kind::SubAssign: {
        id old = lookup(node->kids[0], frame);
        id v = arithmetic(node, node->kind == Kind::AddAssign ? Kind::Add : Kind::Sub, old,
                          evaluate(node->kids[1], frame));
        assign(node->kids[0], frame, v);
        return v;
    }
    case Kind::Or:
        return boolean(truth(evaluate(node->kids[0], frame)) ||
                       truth(evaluate(node->kids[1], frame)));
    case Kind::And:
        return boolean(truth(evaluate(node->kids[0], frame)) &&
                       truth(evaluate(node->kids[1], frame)));
    case Kind::Not: return boolean(!truth(evaluate(node->kids[0], frame)));
    case Kind::Neg:
        return arithmetic(node, Kind::Sub, [NSNumber numberWithInt:0],
                          evaluate(node->kids[0], frame));
    case Kind::Eq:
    case Kind::Ne: {
        id a = evaluate(node->kids[0], frame);
        id b = evaluate(node->kids[1], frame);
        return boolean(equal(a, b) == (node->kind == Kind::Eq));
    }
    case Kind::Lt:
    case Kind::Gt:
    case Kind::Le:
    case Kind::Ge: {
        id a = evaluate(node->kids[0], frame);
        id b = evaluate(node->kids[1], frame);
        NSComparisonResult r = compare(node, a, b);
        bool value = node->kind == Kind::Lt   ? r == NSOrderedAscending
                     : node->kind == Kind::Gt ? r == NSOrderedDescending
                     : node->kind == Kind::Le ? r != NSOrderedDescending
                                              : r != NSOrderedAscending;
        return boolean(value);
    }
    case Kind::Add:
    case Kind::Sub:
    case Kind::Mul:
    case Kind::Div:
    case Kind::Mod: {
        id a = evaluate(node->kids[0], frame);
        id b = evaluate(node->kids[1], frame);
        return arithmetic(node, node->kind, a, b);
    }
    default: fail(node, @"not an expression");
    }
}

Flow execute(Node *node, Frame &frame, id *result) {
    DepthGuard depth(node);
    switch (node->kind) {
    case Kind::Block:
        for (Node *k : node->kids) {
            Flow f = execute(k, frame, result);
            if (f != Flow::Next)
                return f;
        }
        return Flow::Next;
    case Kind::Empty: return Flow::Next;
    case Kind::ExprStmt: *result = evaluate(node->kids[0], frame); return Flow::Next;
    case Kind::Decl:
        for (Node *item : node->kids) {
            id v = item->kids.empty() ? nil : evaluate(item->kids[0], frame);
            NMSScope_Declare(frame.scope, item->name, v);
        }
        return Flow::Next;
    case Kind::If:
        if (truth(evaluate(node->kids[0], frame)))
            return execute(node->kids[1], frame, result);
        if (node->kids.size() > 2)
            return execute(node->kids[2], frame, result);
        return Flow::Next;
    case Kind::While:
    case Kind::DoWhile: {
        bool first = node->kind == Kind::DoWhile;
        Node *cond = node->kind == Kind::While ? node->kids[0] : node->kids[1];
        Node *body = node->kind == Kind::While ? node->kids[1] : node->kids[0];
        while (first || truth(evaluate(cond, frame))) {
            first = false;
            NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
            id value = nil;
            Flow f = execute(body, frame, &value);
            [value retain];
            [pool release];
            [value autorelease];
            if (f == Flow::Return) {
                *result = value;
                return f;
            }
            if (f == Flow::Break)
                break;
        }
        return Flow::Next;
    }
    case Kind::For: {
        id ignored = nil;
        if (node->kids[0])
            execute(node->kids[0], frame, &ignored);
        while (!node->kids[1] || truth(evaluate(node->kids[1], frame))) {
            NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
            id value = nil;
            Flow f = execute(node->kids[3], frame, &value);
            if (f == Flow::Next || f == Flow::Continue)
                if (node->kids[2])
                    evaluate(node->kids[2], frame);
            [value retain];
            [pool release];
            [value autorelease];
            if (f == Flow::Return) {
                *result = value;
                return f;
            }
            if (f == Flow::Break)
                break;
        }
        return Flow::Next;
    }
    case Kind::Break: return Flow::Break;
    case Kind::Continue: return Flow::Continue;
    case Kind::Return:
        *result = node->kids.empty() ? nil : evaluate(node->kids[0], frame);
        return Flow::Return;
    case Kind::Interface:
    case Kind::Implementation:
        define(node, frame);
        *result = nil;
        return Flow::Next;
    default: *result = evaluate(node, frame); return Flow::Next;
    }
}

} // namespace nms
