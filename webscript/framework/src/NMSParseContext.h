// State shared by the WebScript lexer and the generated parser.
#pragma once

#include "NMSNode.h"

#include <memory>
#include <string>

namespace nms {

struct ParseContext {
    const char *text = nullptr; // UTF-8, `length` bytes, need not end in a null byte
    size_t length = 0;
    size_t pos = 0;
    int line = 1;
    int tokenLine = 1;
    std::string tokenText; // the last token read, for messages
    std::shared_ptr<Program> program;
    std::string error; // set once a parse fails
    bool inImplementation = false;
    int braceDepth = 0; // inside an implementation
};

// The next token for the parser (0 at the end); *value gets its node.
int lex(ParseContext *ctx, Node **value);

// Parses ctx->text into ctx->program->root; false with ctx->error set.
bool parse(ParseContext *ctx);

} // namespace nms
