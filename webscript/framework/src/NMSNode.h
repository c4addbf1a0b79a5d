// The syntax tree of WebScript: plain nodes owned by their program, so that
// a tree of any depth is freed without recursion.
#pragma once

#import <Foundation/Foundation.h>

#include <memory>
#include <string>
#include <vector>

namespace nms {

enum class Kind {
    Block,
    ExprStmt,
    Decl,
    DeclItem,
    If,
    While,
    DoWhile,
    For,
    Break,
    Continue,
    Return,
    Empty,
    Literal,
    Var,
    ClassRef,
    Self,
    Super,
    Array,
    Dict,
    Send,
    Assign,
    AddAssign,
    SubAssign,
    Or,
    And,
    Not,
    Neg,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Interface,      // text: name; value: (superclass name, ivar text)
    Implementation, // text: class name; value: category name or nil; kids: methods
    Method,         // text: the header; kids[0]: the body
};

struct Node {
    Kind kind;
    int line;
    std::vector<Node *> kids; // a null kid is an absent part (for loops)
    std::string text;         // variable, class or selector name
    id value = nil;           // literal (retained)
    NSString *name = nil;     // `text` as a string (retained), for variables
    SEL selector = nullptr;   // cached on the first send
    Class cls = Nil;          // class a send's node found its method in
    Node(Kind k, int l) : kind(k), line(l) {}
    ~Node() {
        [value release];
        [name release];
    }
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;
};

// One parsed text: every node of its trees.
struct Program {
    std::vector<std::unique_ptr<Node>> nodes;
    Node *root = nullptr;
    Node *make(Kind kind, int line) {
        nodes.push_back(std::make_unique<Node>(kind, line));
        return nodes.back().get();
    }
};

} // namespace nms
