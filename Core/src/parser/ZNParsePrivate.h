// The declaration parser's context, parse-tree nodes and callbacks, shared
// by the grammar, the lexer and the entry points.
#pragma once

#include <KelCore/ZNParse.h>

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <stdio.h>

struct ZNLang;

namespace znparse {

// An argument of a function type or of a method.
struct Arg {
    std::string name; // empty: unnamed
    std::string type;
};

// One step of a declarator, applied from the name outwards.
struct DeclOp {
    char
        kind; // '^' pointer, '|' unsized array, '[' array, '<' function, 'b' bit field, 'q' qualifier
    long number = 0;       // array count, bit-field width
    std::string qualifier; // 'q': the letter (may be empty)
    std::vector<Arg> args; // '<': the arguments, finished
};

// A method prototype with its optional script comment.
struct MethodDecl {
    bool classMethod = false;
    std::string selector;
    std::string returnType;
    std::vector<Arg> args;
    bool varargs = false;
    bool hasComment = false;
    std::string comment; // the whole comment text, "/*" to "*/"
};

enum NodeKind { kToken, kType, kDeclarator, kComponent, kMethod, kList, kDefinition };

// A parse-tree node; every node belongs to the context's node list.
struct Node {
    NodeKind kind = kToken;
    std::string name; // token text, identifier, selector key, definition name
    std::string text; // encoding, qualifier letter, value
    bool hasText = false;

    // Type specifiers of structures, unions and enumerations.
    char aggregate = 0; // 's', 'u', 'e' or 0
    bool hasMembers = false;

    // Declarators.
    std::string base;
    std::vector<DeclOp> ops;
    std::string library, alias;

    // Lists (declarators, components, methods, protocol names, members).
    std::vector<Node *> items;

    // Method components and methods.
    std::string argType, argName;
    MethodDecl method;

    // Definitions: superclass or category name, ivars, protocols, methods.
    std::string second;
    std::vector<Arg> ivars;
    std::vector<std::string> protocols;
    std::vector<MethodDecl> methods;
};

struct NameEntry {
    int token;
    std::string text;
    bool hasText;
    int flags;
};

enum Definition { kClassDef, kCategoryDef, kProtocolDef };

// Callbacks of a context; each returns 0, or 1 with `message` set.
struct Callbacks {
    virtual ~Callbacks() = default;
    virtual int declaration(ZNParseContext *, const std::string & /*name*/,
                            const std::string & /*type*/, const std::string & /*library*/,
                            const std::string & /*alias*/, std::string * /*message*/) {
        return 0;
    }
    virtual int typedefName(ZNParseContext *, const std::string & /*name*/,
                            const std::string & /*type*/, std::string * /*message*/) {
        return 0;
    }
    virtual int structTypedef(ZNParseContext *, const Node & /*type*/, std::string * /*message*/) {
        return 0;
    }
    virtual int definition(ZNParseContext *, Definition /*kind*/, const Node & /*def*/,
                           std::string * /*message*/) {
        return 0;
    }
};

} // namespace znparse

struct ZNParseContext {
    ZNLang *lang = nullptr;
    znparse::Callbacks *callbacks = nullptr;

    // Input: `buffer` from `pos`, refilled from `stream` line by line.
    std::string buffer;
    size_t pos = 0;
    FILE *stream = nullptr;
    std::vector<int> pushback;
    std::string fileName = "?";
    int line = 1;
    int column = 0;
    int tokenColumn = 0;
    bool atLineStart = true;
    bool oneLine = false;

    int tokenKind = 0;
    std::string tokenText;

    int errorCount = 0;
    int errorLimit = 20;
    bool aborted = false;
    std::string messages;

    std::unordered_map<std::string, znparse::NameEntry> names;

    // Nodes, oldest first; `firstSerial` numbers the front one.
    std::deque<std::unique_ptr<znparse::Node>> nodes;
    long firstSerial = 0;
    long lastTokenSerial = 0;

    std::vector<znparse::Node *> typeStack;

    int maskIvar = 0xF5, maskVar = 0xF5, maskStruct = 0xF5, maskMethod = 0xF5;
    bool classMethod = false;

    znparse::Node *newNode(znparse::NodeKind kind);
    // Frees the nodes made before the last token read.
    void releaseOldNodes();
    // Records one error line and counts it; true when the parse must stop.
    bool addError(const std::string &line);
    // Records a semantic error "%s:%d: %s\n"; true when the parse must stop.
    bool semanticError(const std::string &message);
    // The encoding of a declarator: its base wrapped by its steps.
    std::string finish(const znparse::Node *declarator) const;
    std::string rewrite(const std::string &encoding, int mask) const;
    // Skips input up to (not past) the next newline, ';' or '}'.
    void skipToSync();
    // Enters a name met during the parse; false (with a semantic error) on failure.
    bool enterName(int token, const std::string &name, const std::string *text);
};

namespace znparse {
// The lexer and its reader.
int lex(ZNParseContext *ctx, Node **value);
int readChar(ZNParseContext *ctx);
void unreadChar(ZNParseContext *ctx, int c);
// The standard classification of an unknown word: CLASSNAME, PROTOCOLNAME,
// TYPENAME (with the encoding) or IDENTIFIER.
int classify(ZNParseContext *ctx, const std::string &word, std::string *encoding);
// The generated parser.
int runParser(ZNParseContext *ctx);
// Type steps.
std::string pointerTo(const std::string &inner, char marker);
std::string functionType(const std::string &returnType, const std::vector<Arg> &args);
// Whether a kept comment names a registered language; its name and body.
bool scriptComment(const std::string &comment, std::string *language, std::string *body);
} // namespace znparse
