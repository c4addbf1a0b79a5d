// Evaluation of WebScript trees.
#pragma once

#import <MultiScript/MultiScript.h>

#include "NMSNode.h"

namespace nms {

// Where a tree runs: its scope, and inside a method the receiver and the
// class that defines the method.
struct Frame {
    NMSScope *scope;
    id self = nil;
    Class definingClass = Nil;
};

enum class Flow { Next, Break, Continue, Return };

// The value of an expression (autoreleased, or nil).
id evaluate(Node *node, Frame &frame);

// Runs a statement; *result gets the value of an expression statement or of
// `return`.
Flow execute(Node *node, Frame &frame, id *result);

// Raises NMSScriptException with "<message> at line <line>".
[[noreturn]] void fail(Node *node, NSString *format, ...);

} // namespace nms
