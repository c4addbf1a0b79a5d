// Classes and categories written in WebScript, made through the core:
// interfaces create and register the class with its instance variables,
// implementations install their methods as script methods.
#include "NMSEval.h"

#include <KelCore/KelCore.h>

#include <objc/runtime.h>

namespace nms {
namespace {

void defineClass(Node *node) {
    NSArray *parts = node->value;
    NSString *superName = [parts objectAtIndex:0];
    Class superclass = ZNClass_Load([superName UTF8String]);
    if (!superclass)
        fail(node, @"unknown superclass \"%@\"", superName);
    ZNDStrHolder err;
    Class cls = ZNClass_Create(superclass, node->text.c_str(), ZNOpt_ClassRedefineOk, &err);
    if (!cls)
        fail(node, @"cannot define class %s: %s", node->text.c_str(), err.c_str());
    NSString *ivars = [parts objectAtIndex:1];
    if ([ivars length] &&
        ZNParse_IvarDecls(language(), cls, superclass, [ivars UTF8String], &err)) {
        ZNClass_Dispose(cls);
        fail(node, @"instance variables of %s: %s", node->text.c_str(), err.c_str());
    }
    if (!ZNClass_Register(cls))
        fail(node, @"cannot register class %s", node->text.c_str());
}

// Adds one method to the record; false with the message in `err`.
bool addMethod(ZNCategoryRecord *record, const std::shared_ptr<Program> &program, Node *method,
               ZNDStr *err) {
    ZNDStrHolder selector, signature, names;
    if (ZNParse_MethodDecl(language(), method->text.c_str(), &selector, &signature, &names, 0, err))
        return false;
    const char *kindAndName = selector.c_str();
    bool isClassMethod = kindAndName[0] == '+';
    void *body = newBody(program, method->kids[0], names.c_str());
    if (ZNCategory_AddMethod(record, sel_registerName(kindAndName + 1), signature.c_str(), body,
                             method->text.c_str(), nullptr, isClassMethod, err)) {
        dropBody(body);
        return false;
    }
    return true;
}

void implement(Node *node, Frame &frame) {
    Class cls = ZNClass_Load(node->text.c_str());
    if (!cls)
        fail(node, @"cannot implement unknown class %s", node->text.c_str());
    NSString *category = node->value;
    const char *name = category && [category length] ? [category UTF8String] : "WebScript";
    ZNCategoryRecord *record = ZNCategory_New(cls, name, language(), language());
    if (!record)
        fail(node, @"cannot define methods of %s", node->text.c_str());
    ZNDStrHolder err;
    for (Node *method : node->kids)
        if (!addMethod(record, *frame.program, method, &err)) {
            ZNCategory_Free(record);
            fail(method, @"method %s: %s", method->text.c_str(), err.c_str());
        }
    if (ZNCategory_Install(record, &err))
        fail(node, @"cannot install the methods of %s: %s", node->text.c_str(), err.c_str());
}

} // namespace

void define(Node *node, Frame &frame) {
    if (!frame.program)
        fail(node, @"definitions need a parsed text");
    if (node->kind == Kind::Interface)
        defineClass(node);
    else
        implement(node, frame);
}

} // namespace nms
