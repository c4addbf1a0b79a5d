// Evaluation of WebScript trees.
#pragma once

#import <MultiScript/MultiScript.h>

#include "NMSNode.h"

#include <KelCore/Bridge/ZNLang.h>

#include <memory>

namespace nms {

// Where a tree runs: its scope, and inside a method the receiver and the
// class that defines the method.
struct Frame {
    NMSScope *scope;
    id self = nil;
    Class definingClass = Nil;
    const std::shared_ptr<Program> *program = nullptr; // what definitions keep alive
};

enum class Flow { Next, Break, Continue, Return };

// The value of an expression (autoreleased, or nil).
id evaluate(Node *node, Frame &frame);

// Runs a statement; *result gets the value of an expression statement or of
// `return`.
Flow execute(Node *node, Frame &frame, id *result);

// Raises NMSScriptException with "<message> at line <line>".
[[noreturn]] void fail(Node *node, NSString *format, ...);

// Defines the class of an interface, or installs the methods of an
// implementation (NMSDefine.mm).
void define(Node *node, Frame &frame);

// The language table of method bodies (NMSLang.mm).
ZNLang *language(void);

// A new body handle for a method: the tree, the body and the names of its
// arguments (blank-separated, each followed by a blank).
void *newBody(const std::shared_ptr<Program> &program, Node *body, const char *argumentNames);
// Frees a handle no method took.
void dropBody(void *handle);

} // namespace nms
