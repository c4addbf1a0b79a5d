/* The grammar of C and Objective-C declarations.  Actions build type
   encodings bottom-up and hand each completed declaration to the context's
   callbacks. */

%code requires {
#include "parser/ZNParsePrivate.h"
}

%code {
#include <KelCore/KelCore.h>

#include <string.h>

using namespace znparse;

static_assert(ZNTOK_IDENTIFIER == 258 && ZNTOK_COMMENT == 287, "token numbers");

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

static int znparse_lex(ZNPARSE_STYPE *value, ZNParseContext *ctx) { return lex(ctx, value); }
static void znparse_error(ZNParseContext *ctx, const char *message);

namespace {

Node *typeNode(ZNParseContext *ctx, const std::string &encoding) {
    Node *n = ctx->newNode(kType);
    n->text = encoding;
    n->hasText = true;
    return n;
}

Node *aggregateNode(ZNParseContext *ctx, char aggregate, const Node *tag, const Node *members) {
    Node *n = ctx->newNode(kType);
    n->aggregate = aggregate;
    n->hasText = true;
    n->name = tag ? tag->name : "";
    if (aggregate == 'e') {
        n->text = "i";
        n->hasMembers = members != nullptr;
        return n;
    }
    char open = aggregate == 's' ? '{' : '(', close = aggregate == 's' ? '}' : ')';
    std::string name = tag ? tag->name : "?";
    if (members) {
        n->hasMembers = true;
        n->text = std::string(1, open) + name + "=";
        for (const Arg &m : members->ivars)
            n->text += "\"" + m.name + "\"" + m.type;
        n->text += close;
        return n;
    }
    // A tag alone takes what was registered for it.
    std::string key = std::string(aggregate == 's' ? "struct " : "union ") + name;
    const char *known = tag ? ZNTypedef_Lookup(key.c_str()) : nullptr;
    n->text = known ? std::string(known) : std::string(1, open) + name + close;
    return n;
}

Node *declarator(ZNParseContext *ctx, const Node *id) {
    Node *n = ctx->newNode(kDeclarator);
    if (id) {
        n->name = id->name;
        n->library = id->library;
        n->alias = id->alias;
    }
    if (ctx->typeStack.empty())
        ZNAssert(0);
    else
        n->base = ctx->typeStack.back()->text;
    return n;
}

Node *addOp(Node *n, char kind, long number = 0) {
    DeclOp op;
    op.kind = kind;
    op.number = number;
    n->ops.push_back(std::move(op));
    return n;
}

Node *addQualifier(Node *n, const Node *qualifier) {
    addOp(n, 'q');
    n->ops.back().qualifier = qualifier->hasText ? qualifier->text : "";
    return n;
}

Node *addFunction(Node *n, const Node *args) {
    addOp(n, '<');
    n->ops.back().args = args->ivars;
    return n;
}

long number(const Node *n) { return strtol(n->name.c_str(), nullptr, 10); }

Node *listOf(ZNParseContext *ctx, Node *first) {
    Node *n = ctx->newNode(kList);
    if (first)
        n->items.push_back(first);
    return n;
}

void popType(ZNParseContext *ctx) {
    if (ctx->typeStack.empty())
        ZNAssert(0);
    else
        ctx->typeStack.pop_back();
}

// The selector, return type and arguments of a prototype.
Node *methodNode(ZNParseContext *ctx, const Node *type, const Node *key, const Node *components,
                 bool varargs) {
    Node *n = ctx->newNode(kMethod);
    MethodDecl &m = n->method;
    m.classMethod = ctx->classMethod;
    m.returnType = type->text;
    if (key)
        m.selector = key->name;
    if (components)
        for (const Node *c : components->items) {
            m.selector += c->name + ":";
            m.args.push_back({c->argName, c->argType});
        }
    if (varargs)
        m.args.push_back({"...", "."});
    m.varargs = varargs;
    return n;
}

Node *component(ZNParseContext *ctx, const Node *key, const Node *type, const Node *name) {
    Node *n = ctx->newNode(kComponent);
    n->name = key ? key->name : "";
    n->argType = type->text;
    n->argName = name->name;
    return n;
}

// Each declarator of a struct element, an ivar or an argument: name and encoding.
void finishAll(ZNParseContext *ctx, Node *list, const Node *declarators, int mask) {
    for (const Node *d : declarators->items) {
        std::string encoding = ctx->finish(d);
        list->ivars.push_back({d->name, mask ? ctx->rewrite(encoding, mask) : encoding});
    }
}

Node *definition(ZNParseContext *ctx, const Node *name, const std::string &second, const Node *protocols,
                 const Node *ivars, const Node *methods) {
    Node *n = ctx->newNode(kDefinition);
    n->name = name->name;
    n->second = second;
    if (protocols)
        n->protocols = protocols->protocols;
    if (ivars)
        n->ivars = ivars->ivars;
    if (methods)
        for (const Node *m : methods->items)
            n->methods.push_back(m->method);
    return n;
}

bool define(ZNParseContext *ctx, Definition kind, const Node *def) {
    std::string message;
    if (ctx->callbacks && ctx->callbacks->definition(ctx, kind, *def, &message))
        return ctx->semanticError(message);
    return false;
}

} // namespace
}

%define api.pure full
%define api.prefix {znparse_}
%define api.value.type {znparse::Node *}
%param {ZNParseContext *ctx}
%expect 8

%token IDENTIFIER 258 NUMBER 259 STRING 260 ELLIPSIS 261 DOUBLECOLON 262
%token TYPEQUALIFIER 263 TYPESTORAGE 264 TYPENAME 265 TINT 266 TZN_CHAR 267 TID 268
%token TSHORT 269 TLONG 270 TUNSIGNED 271 TSIGNED 272 STRUCT 273 UNION 274 ENUM 275
%token TYPEDEF 276 INTERFACE 277 IMPLEMENTATION 278 END 279 PUBLIC 280 PRIVATE 281
%token PROTECTED 282 PROTOCOL 283 CLASS 284 CLASSNAME 285 PROTOCOLNAME 286 COMMENT 287

%start start

%%

push_typespec: %empty { ctx->typeStack.push_back($0); $$ = nullptr; }
    ;

struct_typespec: STRUCT IDENTIFIER '{' structelement_list '}' { $$ = aggregateNode(ctx, 's', $2, $4); }
    | STRUCT IDENTIFIER { $$ = aggregateNode(ctx, 's', $2, nullptr); }
    | UNION IDENTIFIER '{' structelement_list '}' { $$ = aggregateNode(ctx, 'u', $2, $4); }
    | UNION IDENTIFIER { $$ = aggregateNode(ctx, 'u', $2, nullptr); }
    | ENUM '{' opt_set_identifier_list '}' { $$ = aggregateNode(ctx, 'e', nullptr, $3); }
    | ENUM IDENTIFIER { $$ = aggregateNode(ctx, 'e', $2, nullptr); }
    | ENUM IDENTIFIER '{' opt_set_identifier_list '}' { $$ = aggregateNode(ctx, 'e', $2, $4); }
    ;

typespec: TYPENAME { $$ = typeNode(ctx, $1->text); }
    | TUNSIGNED TSHORT TINT { $$ = typeNode(ctx, "S"); }
    | TUNSIGNED TLONG TINT { $$ = typeNode(ctx, "L"); }
    | TUNSIGNED TLONG TLONG TINT { $$ = typeNode(ctx, "Q"); }
    | TUNSIGNED TLONG TLONG { $$ = typeNode(ctx, "Q"); }
    | TUNSIGNED TINT { $$ = typeNode(ctx, "I"); }
    | TSIGNED TSHORT TINT { $$ = typeNode(ctx, "s"); }
    | TSIGNED TLONG TINT { $$ = typeNode(ctx, "l"); }
    | TSIGNED TLONG TLONG { $$ = typeNode(ctx, "q"); }
    | TSIGNED TLONG TLONG TINT { $$ = typeNode(ctx, "q"); }
    | TSIGNED TINT { $$ = typeNode(ctx, "i"); }
    | TSHORT TUNSIGNED TINT { $$ = typeNode(ctx, "S"); }
    | TLONG TUNSIGNED TINT { $$ = typeNode(ctx, "L"); }
    | TLONG TUNSIGNED TLONG TINT { $$ = typeNode(ctx, "Q"); }
    | TSHORT TSIGNED TINT { $$ = typeNode(ctx, "s"); }
    | TLONG TSIGNED TINT { $$ = typeNode(ctx, "l"); }
    | TLONG TSIGNED TLONG TINT { $$ = typeNode(ctx, "q"); }
    | TSHORT TINT { $$ = typeNode(ctx, "s"); }
    | TLONG TINT { $$ = typeNode(ctx, "l"); }
    | TLONG TLONG TINT { $$ = typeNode(ctx, "q"); }
    | TINT { $$ = typeNode(ctx, "i"); }
    | TUNSIGNED TSHORT { $$ = typeNode(ctx, "S"); }
    | TUNSIGNED TLONG { $$ = typeNode(ctx, "L"); }
    | TUNSIGNED { $$ = typeNode(ctx, "I"); }
    | TSIGNED TSHORT { $$ = typeNode(ctx, "s"); }
    | TSIGNED TLONG { $$ = typeNode(ctx, "l"); }
    | TSHORT TUNSIGNED { $$ = typeNode(ctx, "S"); }
    | TLONG TUNSIGNED { $$ = typeNode(ctx, "L"); }
    | TSHORT { $$ = typeNode(ctx, "s"); }
    | TLONG { $$ = typeNode(ctx, "l"); }
    | TLONG TLONG { $$ = typeNode(ctx, "q"); }
    | TUNSIGNED TZN_CHAR { $$ = typeNode(ctx, "C"); }
    | TSIGNED TZN_CHAR { $$ = typeNode(ctx, "c"); }
    | TZN_CHAR { $$ = typeNode(ctx, "c"); }
    | TID { $$ = typeNode(ctx, "@"); }
    | CLASSNAME { $$ = typeNode(ctx, "#'" + $1->name + "'"); }
    | TID '<' identifier_or_protocol '>' { $$ = typeNode(ctx, "@'<" + $3->name + ">'"); }
    | STRUCT '{' structelement_list '}' { $$ = aggregateNode(ctx, 's', nullptr, $3); }
    | UNION '{' structelement_list '}' { $$ = aggregateNode(ctx, 'u', nullptr, $3); }
    | struct_typespec { $$ = $1; }
    ;

qtypespec: typespec { $$ = $1; }
    | TYPEQUALIFIER qtypespec {
        $$ = typeNode(ctx, ($1->hasText ? $1->text : std::string()) + $2->text);
    }
    ;

identifier2: xtidentifier { $$ = declarator(ctx, $1); }
    | identifier2 '(' fnarg_list ')' { $$ = addFunction($1, $3); }
    | '*' identifier2 { $$ = addOp($2, '^'); }
    | identifier2 '[' NUMBER ']' { $$ = addOp($1, '[', number($3)); }
    | identifier2 '[' ']' { $$ = addOp($1, '|'); }
    | identifier2 '[' array_bound ']' { $$ = addOp($1, '|'); }
    | '(' identifier2 ')' { $$ = $2; }
    | identifier2 ':' NUMBER { $$ = addOp($1, 'b', number($3)); }
    | TYPEQUALIFIER identifier2 { $$ = addQualifier($2, $1); }
    ;

/* What else brackets may hold, as parameters' do: qualifiers, static and a
   length (a C expression, or the ".n" form of the C library's manual
   pages).  The element is a pointer whatever they say. */
array_bound: TYPEQUALIFIER bound_rest { $$ = nullptr; }
    | TYPESTORAGE bound_rest { $$ = nullptr; }
    | bound_start bound_rest { $$ = nullptr; }
    | NUMBER bound_token bound_rest { $$ = nullptr; }
    ;

bound_rest: %empty { $$ = nullptr; }
    | bound_rest bound_token { $$ = nullptr; }
    ;

bound_token: bound_start { $$ = nullptr; }
    | NUMBER { $$ = nullptr; }
    | TYPEQUALIFIER { $$ = nullptr; }
    | TYPESTORAGE { $$ = nullptr; }
    ;

bound_start: IDENTIFIER { $$ = nullptr; }
    | TYPENAME { $$ = nullptr; }
    | '.' { $$ = nullptr; }
    | '*' { $$ = nullptr; }
    | '+' { $$ = nullptr; }
    | '-' { $$ = nullptr; }
    | '/' { $$ = nullptr; }
    | '%' { $$ = nullptr; }
    | '(' { $$ = nullptr; }
    | ')' { $$ = nullptr; }
    ;

identifier2_list: identifier2 { $$ = listOf(ctx, $1); }
    | identifier2_list ',' identifier2 { $1->items.push_back($3); $$ = $1; }
    ;

expression: NUMBER { $$ = $1; }
    | STRING { $$ = $1; }
    ;

expression_list: expression { $$ = $1; }
    | expression_list ',' expression { $$ = $1; }
    ;

opt_braced_expression_list: expression { $$ = $1; }
    | '{' expression_list '}' { $$ = $2; }
    ;

set_xidentifier2: identifier2 '=' opt_braced_expression_list { $$ = $1; }
    ;

opt_set_xidentifier2: identifier2 { $$ = $1; }
    | set_xidentifier2 { $$ = $1; }
    ;

opt_set_xidentifier2_list: opt_set_xidentifier2 { $$ = listOf(ctx, $1); }
    | opt_set_xidentifier2_list ',' opt_set_xidentifier2 { $1->items.push_back($3); $$ = $1; }
    ;

set_identifier: IDENTIFIER '=' expression { $$ = $1; }
    ;

opt_set_identifier: IDENTIFIER { $$ = $1; }
    | set_identifier { $$ = $1; }
    ;

opt_set_identifier_list: opt_set_identifier { $$ = $1; }
    | opt_set_identifier_list ',' opt_set_identifier { $$ = $1; }
    ;

noname_identifier2: %empty { $$ = declarator(ctx, nullptr); }
    | '(' noname_identifier2 ')' '(' fnarg_list ')' { $$ = addFunction($2, $5); }
    | '*' noname_identifier2 { $$ = addOp($2, '^'); }
    | noname_identifier2 '[' NUMBER ']' { $$ = addOp($1, '[', number($3)); }
    | noname_identifier2 '[' ']' { $$ = addOp($1, '|'); }
    | noname_identifier2 '[' array_bound ']' { $$ = addOp($1, '|'); }
    | '(' noname_identifier2 ')' { $$ = $2; }
    | TYPEQUALIFIER noname_identifier2 { $$ = addQualifier($2, $1); }
    ;

structelement: qtypespec push_typespec identifier2_list ';' {
        $$ = listOf(ctx, nullptr);
        finishAll(ctx, $$, $3, 0);
        popType(ctx);
    }
    ;

structelement_list: structelement { $$ = $1; }
    | structelement structelement_list {
        $1->ivars.insert($1->ivars.end(), $2->ivars.begin(), $2->ivars.end());
        $$ = $1;
    }
    ;

fnarg_identifier: noname_identifier2 { $$ = $1; }
    | identifier2 { $$ = $1; }
    ;

fnarg: qtypespec push_typespec fnarg_identifier {
        $$ = ctx->newNode(kList);
        $$->ivars.push_back({$3->name, ctx->finish($3)});
        popType(ctx);
    }
    | ELLIPSIS {
        $$ = ctx->newNode(kList);
        $$->ivars.push_back({"...", "."});
    }
    ;

fnarg_list: %empty { $$ = ctx->newNode(kList); }
    | fnarg { $$ = $1; }
    | fnarg_list ',' fnarg {
        $1->ivars.insert($1->ivars.end(), $3->ivars.begin(), $3->ivars.end());
        $$ = $1;
    }
    ;

kidentifier: IDENTIFIER | INTERFACE | IMPLEMENTATION | END | PUBLIC | PRIVATE | PROTECTED | PROTOCOL
    | CLASS | TYPESTORAGE | TYPEQUALIFIER | TYPENAME | TID | TINT | TZN_CHAR | TSHORT | TLONG
    | TUNSIGNED | TSIGNED | STRUCT | UNION | ENUM | TYPEDEF | CLASSNAME | PROTOCOLNAME
    ;

tidentifier: IDENTIFIER | TYPENAME | TID | END | CLASS | PROTOCOL | INTERFACE | IMPLEMENTATION
    ;

xtidentifier: tidentifier { $$ = $1; }
    | DOUBLECOLON tidentifier { $$ = $2; }
    | IDENTIFIER DOUBLECOLON tidentifier {
        $$ = ctx->newNode(kToken);
        $$->name = $3->name;
        $$->library = $1->name;
    }
    | tidentifier '@' tidentifier {
        $$ = ctx->newNode(kToken);
        $$->name = $3->name;
        $$->alias = $1->name;
    }
    | tidentifier '@' DOUBLECOLON tidentifier {
        $$ = ctx->newNode(kToken);
        $$->name = $4->name;
        $$->alias = $1->name;
    }
    | tidentifier '@' IDENTIFIER DOUBLECOLON tidentifier {
        $$ = ctx->newNode(kToken);
        $$->name = $5->name;
        $$->alias = $1->name;
        $$->library = $3->name;
    }
    ;

unseen_class: CLASSNAME | PROTOCOLNAME | IDENTIFIER
    ;

unseen_class_list: unseen_class { $$ = listOf(ctx, $1); }
    | unseen_class_list ',' unseen_class { $1->items.push_back($3); $$ = $1; }
    ;

identifier_or_class: IDENTIFIER | CLASSNAME
    ;

identifier_or_protocol: IDENTIFIER | PROTOCOLNAME | CLASSNAME
    ;

protocol_list2: PROTOCOLNAME { $$ = ctx->newNode(kList); $$->protocols.push_back($1->name); }
    | CLASSNAME { $$ = ctx->newNode(kList); $$->protocols.push_back($1->name); }
    | protocol_list2 ',' PROTOCOLNAME { $1->protocols.push_back($3->name); $$ = $1; }
    ;

protocol_list: %empty { $$ = nullptr; }
    | '<' protocol_list2 '>' { $$ = $2; }
    ;

opt_typestorage: %empty { $$ = nullptr; }
    | TYPESTORAGE { $$ = $1; }
    ;

ivardecl: qtypespec push_typespec identifier2_list ';' {
        $$ = listOf(ctx, nullptr);
        finishAll(ctx, $$, $3, ctx->maskIvar);
        popType(ctx);
    }
    ;

var_decl_or_def: qtypespec push_typespec opt_set_xidentifier2_list ';' {
        for (const Node *d : $3->items) {
            std::string message;
            std::string type = ctx->rewrite(ctx->finish(d), ctx->maskVar);
            if (ctx->callbacks &&
                ctx->callbacks->declaration(ctx, d->name, type, d->library, d->alias, &message) &&
                ctx->semanticError(message))
                YYABORT;
        }
        popType(ctx);
        $$ = nullptr;
    }
    ;

gvar_decl_or_def: opt_typestorage var_decl_or_def { $$ = nullptr; }
    ;

typedef: TYPEDEF qtypespec push_typespec identifier2_list ';' {
        for (const Node *d : $4->items) {
            std::string message, type = ctx->finish(d);
            if (!ctx->enterName(TYPENAME, d->name, &type)) {
                if (ctx->aborted)
                    YYABORT;
                continue;
            }
            if (ctx->callbacks && ctx->callbacks->typedefName(ctx, d->name, type, &message) &&
                ctx->semanticError(message))
                YYABORT;
        }
        popType(ctx);
        $$ = nullptr;
    }
    ;

struct_typedef: opt_typestorage struct_typespec ';' {
        std::string message;
        $2->text = ctx->rewrite($2->text, ctx->maskStruct);
        if (ctx->callbacks && ctx->callbacks->structTypedef(ctx, *$2, &message) &&
            ctx->semanticError(message))
            YYABORT;
        $$ = nullptr;
    }
    ;

class_predecl: '@' CLASS unseen_class_list ';' {
        for (const Node *c : $3->items)
            if (!ctx->enterName(CLASSNAME, c->name, nullptr) && ctx->aborted)
                YYABORT;
        $$ = nullptr;
    }
    ;

ivar_scope: %empty { $$ = nullptr; }
    | '@' PRIVATE { $$ = nullptr; }
    | '@' PUBLIC { $$ = nullptr; }
    | '@' PROTECTED { $$ = nullptr; }
    ;

ivar_list: %empty { $$ = listOf(ctx, nullptr); }
    | ivar_list ivar_scope ivardecl {
        $1->ivars.insert($1->ivars.end(), $3->ivars.begin(), $3->ivars.end());
        $$ = $1;
    }
    | ivar_list ';' { $$ = $1; }
    | ivar_list error {
        if (ctx->aborted)
            YYABORT;
        ctx->skipToSync();
        ctx->typeStack.clear();
        $$ = $1;
    }
    ;

method_type_decl: %empty { $$ = typeNode(ctx, "@"); }
    | '(' qtypespec push_typespec noname_identifier2 ')' {
        $$ = typeNode(ctx, ctx->rewrite(ctx->finish($4), ctx->maskMethod));
        popType(ctx);
    }
    ;

method_component0: kidentifier ':' method_type_decl IDENTIFIER { $$ = component(ctx, $1, $3, $4); }
    ;

method_component: method_component0 { $$ = $1; }
    | ':' method_type_decl IDENTIFIER { $$ = component(ctx, nullptr, $2, $3); }
    ;

method_component_list: method_component0 { $$ = listOf(ctx, $1); }
    | method_component_list method_component { $1->items.push_back($2); $$ = $1; }
    ;

pm: '-' { ctx->classMethod = false; $$ = nullptr; }
    | '+' { ctx->classMethod = true; $$ = nullptr; }
    ;

method_decl: pm method_type_decl kidentifier ';' { $$ = methodNode(ctx, $2, $3, nullptr, false); }
    | pm method_type_decl method_component_list ';' { $$ = methodNode(ctx, $2, nullptr, $3, false); }
    | pm method_type_decl method_component_list ',' ELLIPSIS ';' {
        $$ = methodNode(ctx, $2, nullptr, $3, true);
    }
    ;

method_decl_imp: method_decl { $$ = $1; }
    | method_decl COMMENT {
        $1->method.hasComment = true;
        $1->method.comment = $2->name;
        $$ = $1;
    }
    ;

method_list: %empty { $$ = listOf(ctx, nullptr); }
    | method_list ';' { $$ = $1; }
    | method_list method_decl_imp { $1->items.push_back($2); $$ = $1; }
    | method_list error {
        if (ctx->aborted)
            YYABORT;
        ctx->skipToSync();
        ctx->typeStack.clear();
        $$ = $1;
    }
    ;

opt_superclass: %empty { $$ = nullptr; }
    | ':' CLASSNAME { $$ = $2; }
    ;

full_class_decl: '@' INTERFACE identifier_or_class
        {
            // Entered now so that the class's own methods can name it.
            if (!ctx->enterName(CLASSNAME, $3->name, nullptr) && ctx->aborted)
                YYABORT;
        }
        opt_superclass protocol_list '{' ivar_list '}' method_list '@' END {
        Node *def = definition(ctx, $3, $5 ? $5->name : std::string(), $6, $8, $10);
        if (define(ctx, kClassDef, def))
            YYABORT;
        $$ = nullptr;
    }
    ;

full_category_decl: '@' INTERFACE CLASSNAME '(' kidentifier ')' protocol_list method_list '@' END {
        Node *def = definition(ctx, $3, $5->name, $7, nullptr, $8);
        if (define(ctx, kCategoryDef, def))
            YYABORT;
        $$ = nullptr;
    }
    ;

full_proto_decl: '@' PROTOCOL identifier_or_protocol protocol_list method_list '@' END {
        Node *def = definition(ctx, $3, std::string(), $4, nullptr, $5);
        if (!ctx->enterName(PROTOCOLNAME, $3->name, nullptr)) {
            if (ctx->aborted)
                YYABORT;
        } else if (define(ctx, kProtocolDef, def)) {
            YYABORT;
        }
        $$ = nullptr;
    }
    ;

start: %empty { $$ = nullptr; }
    | cdecl_list { $$ = nullptr; }
    ;

cdecl: class_predecl { $$ = nullptr; }
    | full_class_decl { $$ = nullptr; }
    | full_category_decl { $$ = nullptr; }
    | full_proto_decl { $$ = nullptr; }
    | gvar_decl_or_def { $$ = nullptr; }
    | typedef { $$ = nullptr; }
    | struct_typedef { $$ = nullptr; }
    | ';' { $$ = nullptr; }
    /* A linkage block may stand wherever a declaration may. */
    | TYPESTORAGE STRING '{' cdecl_list '}' { $$ = nullptr; }
    ;

cdecl_list: cdecl { ctx->releaseOldNodes(); $$ = nullptr; }
    | cdecl_list cdecl { ctx->releaseOldNodes(); $$ = nullptr; }
    | cdecl_list error {
        if (ctx->aborted)
            YYABORT;
        ctx->skipToSync();
        ctx->typeStack.clear();
        ctx->releaseOldNodes();
        $$ = nullptr;
    }
    ;

%%

static void znparse_error(ZNParseContext *ctx, const char *) {
    if (ctx->aborted)
        return;
    int length = ctx->tokenKind == ZNTOK_COMMENT ? 2 : 50;
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%.*s", length, ctx->tokenText.c_str());
    std::string line;
    if (ctx->fileName != "?")
        line = "parse error at " + ctx->fileName + ":" + std::to_string(ctx->line) + " near token \"" +
               buffer + "\"\n";
    else if (ctx->oneLine)
        line = std::string("parse error near token \"") + buffer + "\"\n";
    else
        line = "parse error in line " + std::to_string(ctx->line) + " near token \"" + buffer + "\"\n";
    ctx->addError(line);
}

int znparse::runParser(ZNParseContext *ctx) { return znparse_parse(ctx); }
