/* The WebScript grammar.  The one conflict: after a class name, "*" is
   shifted, so "Name * x" declares x rather than multiplying. */
%code requires {
#include "NMSParseContext.h"
}

%code {
#include <string>

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

using nms::Kind;
using nms::Node;

static int nms_lex(NMS_STYPE *value, nms::ParseContext *ctx) { return nms::lex(ctx, value); }

static void nms_error(nms::ParseContext *ctx, const char *message) {
    if (!ctx->error.empty())
        return;
    std::string m = message;
    if (m.rfind("syntax error", 0) == 0 || m == "memory exhausted")
        ctx->error = (m == "memory exhausted" ? std::string("nesting too deep") : std::string("syntax error")) +
                     " at line " + std::to_string(ctx->tokenLine) + " near \"" + ctx->tokenText + "\"";
    else
        ctx->error = m;
}

namespace {

Node *node(nms::ParseContext *ctx, Kind kind, int line, Node *a = nullptr, Node *b = nullptr,
           Node *c = nullptr, Node *d = nullptr) {
    Node *n = ctx->program->make(kind, line);
    for (Node *k : {a, b, c, d})
        n->kids.push_back(k);
    while (!n->kids.empty() && !n->kids.back() && kind != Kind::For)
        n->kids.pop_back();
    return n;
}

Node *binary(nms::ParseContext *ctx, Kind kind, Node *a, Node *b) {
    return node(ctx, kind, a->line, a, b);
}

Node *list(nms::ParseContext *ctx, Kind kind) { return ctx->program->make(kind, ctx->tokenLine); }

Node *append(Node *list, Node *item) {
    list->kids.push_back(item);
    return list;
}

// A keyword part "name:" of a send under construction.
Node *keyword(Node *send, Node *name, Node *argument) {
    send->text += name->text;
    send->text += ':';
    send->kids.push_back(argument);
    return send;
}

} // namespace
}

%define api.pure full
%define api.prefix {nms_}
%define api.value.type {nms::Node *}
%param {nms::ParseContext *ctx}
%expect 1

%token IDENT CLASSNAME NUMBER STRING
%token IF ELSE WHILE DO FOR BREAK CONTINUE RETURN TID TNIL TYES TNO TSELF TSUPER
%token OR AND EQ NE LE GE PLUSEQ MINUSEQ ARRAY_OPEN DICT_OPEN
%token INTERFACE IMPLEMENTATION METHOD_HEADER END

%precedence THEN
%precedence ELSE
%precedence '=' PLUSEQ MINUSEQ
%left OR
%left AND
%left EQ NE
%left '<' '>' LE GE
%left '+' '-'
%left '*' '/' '%'
%precedence '!' UMINUS

%start program

%%

program: stmts { ctx->program->root = $1; }
    | stmts expr { ctx->program->root = append($1, node(ctx, Kind::ExprStmt, $2->line, $2)); }
    ;

stmts: %empty { $$ = list(ctx, Kind::Block); }
    | stmts stmt { $$ = append($1, $2); }
    ;

stmt: ';' { $$ = node(ctx, Kind::Empty, ctx->tokenLine); }
    | expr ';' { $$ = node(ctx, Kind::ExprStmt, $1->line, $1); }
    | decl ';' { $$ = $1; }
    | '{' stmts '}' { $$ = $2; }
    | IF '(' expr ')' stmt %prec THEN { $$ = node(ctx, Kind::If, $3->line, $3, $5); }
    | IF '(' expr ')' stmt ELSE stmt { $$ = node(ctx, Kind::If, $3->line, $3, $5, $7); }
    | WHILE '(' expr ')' stmt { $$ = node(ctx, Kind::While, $3->line, $3, $5); }
    | DO stmt WHILE '(' expr ')' ';' { $$ = node(ctx, Kind::DoWhile, $5->line, $2, $5); }
    | FOR '(' for_init ';' opt_expr ';' opt_expr ')' stmt
        { $$ = node(ctx, Kind::For, $9->line, $3, $5, $7, $9); }
    | BREAK ';' { $$ = node(ctx, Kind::Break, ctx->tokenLine); }
    | CONTINUE ';' { $$ = node(ctx, Kind::Continue, ctx->tokenLine); }
    | RETURN ';' { $$ = node(ctx, Kind::Return, ctx->tokenLine); }
    | RETURN expr ';' { $$ = node(ctx, Kind::Return, $2->line, $2); }
    | INTERFACE { $$ = $1; }
    | IMPLEMENTATION methods END { $$ = $1; $$->kids = $2->kids; }
    ;

methods: %empty { $$ = list(ctx, Kind::Block); }
    | methods METHOD_HEADER '{' stmts '}' { $2->kids.push_back($4); $$ = append($1, $2); }
    ;

for_init: %empty { $$ = nullptr; }
    | expr { $$ = node(ctx, Kind::ExprStmt, $1->line, $1); }
    | decl { $$ = $1; }
    ;

opt_expr: %empty { $$ = nullptr; }
    | expr { $$ = $1; }
    ;

decl: TID declarators { $$ = $2; }
    | CLASSNAME '*' declarators { $$ = $3; }
    ;

declarators: declarator { $$ = append(node(ctx, Kind::Decl, $1->line), $1); }
    | declarators ',' declarator { $$ = append($1, $3); }
    ;

declarator: IDENT { $1->kind = Kind::DeclItem; $$ = $1; }
    | IDENT '=' expr { $1->kind = Kind::DeclItem; $$ = append($1, $3); }
    ;

expr: IDENT '=' expr { $$ = binary(ctx, Kind::Assign, $1, $3); }
    | IDENT PLUSEQ expr { $$ = binary(ctx, Kind::AddAssign, $1, $3); }
    | IDENT MINUSEQ expr { $$ = binary(ctx, Kind::SubAssign, $1, $3); }
    | expr OR expr { $$ = binary(ctx, Kind::Or, $1, $3); }
    | expr AND expr { $$ = binary(ctx, Kind::And, $1, $3); }
    | expr EQ expr { $$ = binary(ctx, Kind::Eq, $1, $3); }
    | expr NE expr { $$ = binary(ctx, Kind::Ne, $1, $3); }
    | expr '<' expr { $$ = binary(ctx, Kind::Lt, $1, $3); }
    | expr '>' expr { $$ = binary(ctx, Kind::Gt, $1, $3); }
    | expr LE expr { $$ = binary(ctx, Kind::Le, $1, $3); }
    | expr GE expr { $$ = binary(ctx, Kind::Ge, $1, $3); }
    | expr '+' expr { $$ = binary(ctx, Kind::Add, $1, $3); }
    | expr '-' expr { $$ = binary(ctx, Kind::Sub, $1, $3); }
    | expr '*' expr { $$ = binary(ctx, Kind::Mul, $1, $3); }
    | expr '/' expr { $$ = binary(ctx, Kind::Div, $1, $3); }
    | expr '%' expr { $$ = binary(ctx, Kind::Mod, $1, $3); }
    | '!' expr { $$ = node(ctx, Kind::Not, $2->line, $2); }
    | '-' expr %prec UMINUS { $$ = node(ctx, Kind::Neg, $2->line, $2); }
    | primary { $$ = $1; }
    ;

primary: IDENT { $$ = $1; }
    | CLASSNAME { $$ = $1; }
    | NUMBER { $$ = $1; }
    | STRING { $$ = $1; }
    | TNIL { $$ = node(ctx, Kind::Literal, ctx->tokenLine); }
    | TYES { $$ = node(ctx, Kind::Literal, ctx->tokenLine); $$->value = [[NSNumber alloc] initWithBool:YES]; }
    | TNO { $$ = node(ctx, Kind::Literal, ctx->tokenLine); $$->value = [[NSNumber alloc] initWithBool:NO]; }
    | TSELF { $$ = node(ctx, Kind::Self, ctx->tokenLine); }
    | '(' expr ')' { $$ = $2; }
    | '[' receiver selector ']' { $$ = $3; $$->kids[0] = $2; }
    | ARRAY_OPEN ')' { $$ = list(ctx, Kind::Array); }
    | ARRAY_OPEN exprs ')' { $$ = $2; }
    | DICT_OPEN dict_body '}' { $$ = $2; }
    ;

receiver: expr { $$ = $1; }
    | TSUPER { $$ = node(ctx, Kind::Super, ctx->tokenLine); }
    ;

selector: IDENT { $$ = append(node(ctx, Kind::Send, $1->line), nullptr); $$->text = $1->text; }
    | keywords { $$ = $1; }
    ;

keywords: IDENT ':' expr { $$ = keyword(append(node(ctx, Kind::Send, $1->line), nullptr), $1, $3); }
    | keywords IDENT ':' expr { $$ = keyword($1, $2, $4); }
    ;

exprs: expr { $$ = append(list(ctx, Kind::Array), $1); }
    | exprs ',' expr { $$ = append($1, $3); }
    ;

dict_body: %empty { $$ = list(ctx, Kind::Dict); }
    | dict_entries { $$ = $1; }
    | dict_entries ';' { $$ = $1; }
    ;

dict_entries: dict_entry { $$ = append(append(list(ctx, Kind::Dict), $1->kids[0]), $1->kids[1]); }
    | dict_entries ';' dict_entry { $$ = append(append($1, $3->kids[0]), $3->kids[1]); }
    ;

dict_entry: dict_key '=' expr { $$ = node(ctx, Kind::Empty, $1->line, $1, $3); }
    ;

dict_key: IDENT { $1->kind = Kind::Literal; $1->value = [$1->name retain]; $$ = $1; }
    | CLASSNAME { $1->kind = Kind::Literal; $1->value = [$1->name retain]; $$ = $1; }
    | STRING { $$ = $1; }
    | NUMBER { $$ = $1; }
    | '(' expr ')' { $$ = $2; }
    ;

%%

namespace nms {
bool parse(ParseContext *ctx) {
    int failed = nms_parse(ctx);
    if (failed && ctx->error.empty())
        ctx->error = "syntax error at line " + std::to_string(ctx->tokenLine);
    return !failed;
}
}
