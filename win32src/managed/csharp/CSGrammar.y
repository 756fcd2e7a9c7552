%{
// The grammar of C#-syntax expressions: an expression subset of C# with a few forms the engine
// only recognises in order to refuse them. Precedence and associativity come from the layering of
// the productions: every binary operator is left-associative, assignment right-associative. Each
// action builds the node its production yields.
#include <cstdlib>
#include <cstring>

#include "CSNode.h"
#include "CSParseState.h"

// The token numbers are CSTokens.h's, declared again below for the generator.

// No stack ever grows: 501 entries, and the first parse deeper than 500 fails.
#define YYINITDEPTH 501
#define YYMAXDEPTH 501
%}

%code provides {
int csyylex(CSSemVal* lval, CSParseState* st);
void csyyerror(CSParseState* st, const char* message);
}

%define api.pure full
%define api.prefix {csyy}
%define api.value.type {union CSSemVal}
%parse-param {CSParseState* st}
%lex-param {CSParseState* st}
%expect 0

%token Tok_EOF 0
%token <text> Tok_IDENT 1 Tok_INTEGER_LIT 2 Tok_STRING_LIT 3 Tok_CHAR_LIT 4 Tok_REAL_LIT 5
%token <tok> Tok_DOT 6 Tok_AMP 7 Tok_PLUS 8 Tok_QUESTION 9 Tok_COLON 10 Tok_STAR 11 Tok_LPAREN 12
%token <tok> Tok_RPAREN 13 Tok_AT 14 Tok_SEMICOLON 15 Tok_LBRACE 16 Tok_RBRACE 17 Tok_LT 18 Tok_GT 19
%token <tok> Tok_MINUS 20 Tok_SLASH 21 Tok_PERCENT 22 Tok_BAR 23 Tok_BANG 24 Tok_TILDE 25 Tok_CARET 26
%token <tok> Tok_ASSIGN 27 Tok_LBRACKET 28 Tok_RBRACKET 29 Tok_COMMA 30
%token <tok> Tok_PLUS_ASSIGN 31 Tok_MINUS_ASSIGN 32 Tok_STAR_ASSIGN 33 Tok_SLASH_ASSIGN 34
%token <tok> Tok_PERCENT_ASSIGN 35 Tok_CARET_ASSIGN 36 Tok_AMP_ASSIGN 37 Tok_BAR_ASSIGN 38 Tok_SHL 39
%token <tok> Tok_SHR 40 Tok_SHR_ASSIGN 41 Tok_SHL_ASSIGN 42 Tok_EQ 43 Tok_NE 44 Tok_LE 45 Tok_GE 46
%token <tok> Tok_ANDAND 47 Tok_OROR 48 Tok_INC 49 Tok_DEC 50 Tok_ARROW 51
%token <tok> Tok_ABSTRACT 52 Tok_AS 53 Tok_BASE 54 Tok_BOOL 55 Tok_BREAK 56 Tok_BYTE 57 Tok_CASE 58
%token <tok> Tok_CATCH 59 Tok_CHAR 60 Tok_CHECKED 61 Tok_CLASS 62 Tok_CONST 63 Tok_CONTINUE 64
%token <tok> Tok_DECIMAL 65 Tok_DEFAULT 66 Tok_DELEGATE 67 Tok_DO 68 Tok_DOUBLE 69 Tok_ELSE 70
%token <tok> Tok_ENUM 71 Tok_EVENT 72 Tok_EXPLICIT 73 Tok_EXTERN 74 Tok_FALSE 75 Tok_FINALLY 76
%token <tok> Tok_FIXED 77 Tok_FLOAT 78 Tok_FOR 79 Tok_FOREACH 80 Tok_GOTO 81 Tok_IF 82 Tok_IMPLICIT 83
%token <tok> Tok_IN 84 Tok_INT 85 Tok_INTERFACE 86 Tok_INTERNAL 87 Tok_IS 88 Tok_LOCK 89 Tok_LONG 90
%token <tok> Tok_NAMESPACE 91 Tok_NEW 92 Tok_NULL 93 Tok_OBJECT 94 Tok_OPERATOR 95 Tok_OUT 96
%token <tok> Tok_OVERRIDE 97 Tok_PARAMS 98 Tok_PRIVATE 99 Tok_PROTECTED 100 Tok_PUBLIC 101
%token <tok> Tok_READONLY 102 Tok_REF 103 Tok_RETURN 104 Tok_SBYTE 105 Tok_SEALED 106 Tok_SHORT 107
%token <tok> Tok_SIZEOF 108 Tok_STACKALLOC 109 Tok_STATIC 110 Tok_STRING 111 Tok_STRUCT 112
%token <tok> Tok_SWITCH 113 Tok_THIS 114 Tok_THROW 115 Tok_TRUE 116 Tok_TRY 117 Tok_TYPEOF 118
%token <tok> Tok_UINT 119 Tok_ULONG 120 Tok_UNCHECKED 121 Tok_UNSAFE 122 Tok_USHORT 123 Tok_USING 124
%token <tok> Tok_VIRTUAL 125 Tok_VOID 126 Tok_VOLATILE 127 Tok_WHILE 128 Tok_RANK_SPECIFIER 129
%token <tok> Tok_CAST 130

%type <node> formatted_expression expression assignment assignment_operator conditional_expression
%type <node> conditional_or_expression conditional_and_expression inclusive_or_expression
%type <node> exclusive_or_expression and_expression equality_expression relational_expression
%type <node> shift_expression additive_expression multiplicative_expression unary_expression
%type <node> unary_expression_not_plus_minus pre_increment_expression pre_decrement_expression
%type <node> addressof_expression postfix_expression post_increment_expression post_decrement_expression
%type <node> cast_expression type_suffixes_opt type_suffixes type_suffix rank_specifier
%type <node> primary_expression parenthesized_expression primary_no_parenthesis literal
%type <node> creation_expression object_creation_expression this_access member_access
%type <node> invocation_expression element_access expression_list argument_list_opt argument_list
%type <node> argument variable_reference sizeof_expression qualified_identifier qualifier identifier
%type <node> type non_array_type type_name builtin_type simple_type numeric_type integral_type
%type <node> floating_point_type class_type pointer_type array_type

%destructor { freeTree($$); } <node>
%destructor { std::free($$); } <text>

%start input

%%

input
    : formatted_expression { st->root = $1; }
    ;

formatted_expression
    : expression
    | expression Tok_COMMA identifier { $$ = mkBinOp($1, mkOp($2), $3); }
    ;

expression
    : conditional_expression
    | assignment
    ;

assignment
    : unary_expression assignment_operator expression { $$ = mkBinOp($1, $2, $3); }
    ;

assignment_operator
    : Tok_ASSIGN { $$ = mkOp($1); }
    | Tok_PLUS_ASSIGN { $$ = mkOp($1); }
    | Tok_MINUS_ASSIGN { $$ = mkOp($1); }
    | Tok_STAR_ASSIGN { $$ = mkOp($1); }
    | Tok_SLASH_ASSIGN { $$ = mkOp($1); }
    | Tok_PERCENT_ASSIGN { $$ = mkOp($1); }
    | Tok_CARET_ASSIGN { $$ = mkOp($1); }
    | Tok_AMP_ASSIGN { $$ = mkOp($1); }
    | Tok_BAR_ASSIGN { $$ = mkOp($1); }
    | Tok_SHR_ASSIGN { $$ = mkOp($1); }
    | Tok_SHL_ASSIGN { $$ = mkOp($1); }
    ;

conditional_expression
    : conditional_or_expression
    | conditional_or_expression Tok_QUESTION expression Tok_COLON expression
        {
            // Nothing evaluates a conditional: the parse ends without a tree ("invalid expression").
            freeTree($1);
            freeTree($3);
            freeTree($5);
            $$ = nullptr;
            YYABORT;
        }
    ;

conditional_or_expression
    : conditional_and_expression
    | conditional_or_expression Tok_OROR conditional_and_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    ;

conditional_and_expression
    : inclusive_or_expression
    | conditional_and_expression Tok_ANDAND inclusive_or_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    ;

inclusive_or_expression
    : exclusive_or_expression
    | inclusive_or_expression Tok_BAR exclusive_or_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    ;

exclusive_or_expression
    : and_expression
    | exclusive_or_expression Tok_CARET and_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    ;

and_expression
    : equality_expression
    | and_expression Tok_AMP equality_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    ;

equality_expression
    : relational_expression
    | equality_expression Tok_EQ relational_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    | equality_expression Tok_NE relational_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    ;

relational_expression
    : shift_expression
    | relational_expression Tok_LT shift_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    | relational_expression Tok_GT shift_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    | relational_expression Tok_LE shift_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    | relational_expression Tok_GE shift_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    | relational_expression Tok_IS type { $$ = mkBinOp($1, mkOp($2), $3); }
    | relational_expression Tok_AS type { $$ = mkBinOp($1, mkOp($2), $3); }
    ;

shift_expression
    : additive_expression
    | shift_expression Tok_SHL additive_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    | shift_expression Tok_SHR additive_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    ;

additive_expression
    : multiplicative_expression
    | additive_expression Tok_PLUS multiplicative_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    | additive_expression Tok_MINUS multiplicative_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    ;

multiplicative_expression
    : unary_expression
    | multiplicative_expression Tok_STAR unary_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    | multiplicative_expression Tok_SLASH unary_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    | multiplicative_expression Tok_PERCENT unary_expression { $$ = mkBinOp($1, mkOp($2), $3); }
    ;

unary_expression
    : unary_expression_not_plus_minus
    | Tok_PLUS unary_expression { $$ = mkUnOp($1, $2, 1); }
    | Tok_MINUS unary_expression { $$ = mkUnOp($1, $2, 1); }
    | Tok_STAR unary_expression { $$ = mkUnOp($1, $2, 1); }
    | pre_increment_expression
    | pre_decrement_expression
    | addressof_expression
    ;

unary_expression_not_plus_minus
    : postfix_expression
    | Tok_BANG unary_expression { $$ = mkUnOp($1, $2, 1); }
    | Tok_TILDE unary_expression { $$ = mkUnOp($1, $2, 1); }
    | cast_expression
    ;

pre_increment_expression
    : Tok_INC unary_expression { $$ = mkUnOp($1, $2, 1); }
    ;

pre_decrement_expression
    : Tok_DEC unary_expression { $$ = mkUnOp($1, $2, 1); }
    ;

addressof_expression
    : Tok_AMP unary_expression { $$ = mkUnOp($1, $2, 1); }
    ;

postfix_expression
    : primary_expression
    | qualified_identifier
    | post_increment_expression
    | post_decrement_expression
    ;

post_increment_expression
    : postfix_expression Tok_INC { $$ = mkUnOp($2, $1, 0); }
    ;

post_decrement_expression
    : postfix_expression Tok_DEC { $$ = mkUnOp($2, $1, 0); }
    ;

cast_expression
    : Tok_LPAREN simple_type type_suffixes_opt Tok_RPAREN unary_expression
        { $$ = mkBinOp(mkVec($2, $3), mkOp(Tok_CAST), $5); }
    | Tok_LPAREN class_type type_suffixes_opt Tok_RPAREN unary_expression
        { $$ = mkBinOp(mkVec($2, $3), mkOp(Tok_CAST), $5); }
    | Tok_LPAREN expression Tok_RPAREN unary_expression_not_plus_minus
        { $$ = mkBinOp(mkVec(nullptr, $2), mkOp(Tok_CAST), $4); }
    | Tok_LPAREN multiplicative_expression Tok_STAR Tok_RPAREN unary_expression
        { $$ = mkBinOp(mkVec($2, mkOp($3)), mkOp(Tok_CAST), $5); }
    | Tok_LPAREN qualified_identifier rank_specifier type_suffixes_opt Tok_RPAREN unary_expression
        { $$ = mkBinOp(mkVec(mkVec($2, $3), $4), mkOp(Tok_CAST), $6); }
    | Tok_LPAREN Tok_VOID type_suffixes_opt Tok_RPAREN unary_expression
        { $$ = mkBinOp(mkVec(mkReserved($2), $3), mkOp(Tok_CAST), $5); }
    ;

type_suffixes_opt
    : %empty { $$ = nullptr; }
    | type_suffixes
    ;

type_suffixes
    : type_suffix { $$ = mkVec(nullptr, $1); }
    | type_suffixes type_suffix { $$ = mkVec($1, $2); }
    ;

type_suffix
    : rank_specifier
    | Tok_STAR { $$ = mkOp($1); }
    ;

rank_specifier
    : Tok_RANK_SPECIFIER { $$ = mkReserved($1); }
    ;

primary_expression
    : parenthesized_expression
    | primary_no_parenthesis
    ;

parenthesized_expression
    : Tok_LPAREN expression Tok_RPAREN { $$ = $2; }
    ;

primary_no_parenthesis
    : literal
    | creation_expression
    | this_access
    | member_access
    | invocation_expression
    | element_access
    | sizeof_expression
    ;

literal
    : Tok_INTEGER_LIT { $$ = mkLit(Tok_INTEGER_LIT, $1); std::free($1); }
    | Tok_STRING_LIT { $$ = mkLit(Tok_STRING_LIT, $1); std::free($1); }
    | Tok_CHAR_LIT { $$ = mkLit(Tok_CHAR_LIT, $1); std::free($1); }
    | Tok_REAL_LIT { $$ = mkLit(Tok_REAL_LIT, $1); std::free($1); }
    | Tok_TRUE { $$ = mkLit($1, "true"); }
    | Tok_FALSE { $$ = mkLit($1, "false"); }
    | Tok_NULL { $$ = mkReserved($1); }
    ;

creation_expression
    : object_creation_expression
    ;

object_creation_expression
    : Tok_NEW type Tok_LPAREN argument_list_opt Tok_RPAREN
        {
            // The engine refuses a creation: its type and arguments are not kept.
            freeTree($2);
            freeTree($4);
            $$ = mkReserved($1);
        }
    ;

this_access
    : Tok_THIS { $$ = mkIdent("this"); }
    ;

member_access
    : primary_expression Tok_DOT Tok_IDENT { $$ = mkBinOp($1, mkOp($2), mkIdent($3)); std::free($3); }
    | simple_type Tok_DOT Tok_IDENT { $$ = mkBinOp($1, mkOp($2), mkIdent($3)); std::free($3); }
    | class_type Tok_DOT Tok_IDENT { $$ = mkBinOp($1, mkOp($2), mkIdent($3)); std::free($3); }
    ;

invocation_expression
    : primary_no_parenthesis Tok_LPAREN argument_list_opt Tok_RPAREN { $$ = mkList($2, $1, $3); }
    | qualified_identifier Tok_LPAREN argument_list_opt Tok_RPAREN { $$ = mkList($2, $1, $3); }
    ;

element_access
    : primary_expression Tok_LBRACKET expression_list Tok_RBRACKET { $$ = mkList($2, $1, $3); }
    | qualified_identifier Tok_LBRACKET expression_list Tok_RBRACKET { $$ = mkList($2, $1, $3); }
    ;

expression_list
    : expression
    | expression_list Tok_COMMA expression { $$ = mkBinOp($1, mkOp($2), $3); }
    ;

argument_list_opt
    : %empty { $$ = nullptr; }
    | argument_list
    ;

argument_list
    : argument
    | argument_list Tok_COMMA argument { $$ = mkBinOp($1, mkOp($2), $3); }
    ;

argument
    : expression
    | Tok_REF variable_reference { freeTree($2); $$ = mkReserved($1); }
    | Tok_OUT variable_reference { freeTree($2); $$ = mkReserved($1); }
    ;

variable_reference
    : expression
    ;

sizeof_expression
    : Tok_SIZEOF Tok_LPAREN type Tok_RPAREN { $$ = $3; }
    ;

qualified_identifier
    : identifier
    | qualifier identifier { $$ = dotJoin($1, $2); }
    ;

qualifier
    : identifier Tok_DOT { $$ = dotJoin($1, mkOp($2)); }
    | qualifier identifier Tok_DOT { $$ = dotJoin(dotJoin($1, $2), mkOp($3)); }
    ;

identifier
    : Tok_IDENT { $$ = mkIdent($1); std::free($1); }
    ;

type
    : non_array_type
    | array_type
    ;

non_array_type
    : type_name
    | builtin_type
    ;

type_name
    : qualified_identifier
    ;

builtin_type
    : simple_type
    | class_type
    | pointer_type
    ;

simple_type
    : Tok_BOOL { $$ = mkReserved($1); }
    | numeric_type
    ;

numeric_type
    : integral_type
    | floating_point_type
    | Tok_DECIMAL { $$ = mkReserved($1); }
    ;

integral_type
    : Tok_SBYTE { $$ = mkReserved($1); }
    | Tok_BYTE { $$ = mkReserved($1); }
    | Tok_SHORT { $$ = mkReserved($1); }
    | Tok_USHORT { $$ = mkReserved($1); }
    | Tok_INT { $$ = mkReserved($1); }
    | Tok_UINT { $$ = mkReserved($1); }
    | Tok_LONG { $$ = mkReserved($1); }
    | Tok_ULONG { $$ = mkReserved($1); }
    | Tok_CHAR { $$ = mkReserved($1); }
    ;

floating_point_type
    : Tok_FLOAT { $$ = mkReserved($1); }
    | Tok_DOUBLE { $$ = mkReserved($1); }
    ;

class_type
    : Tok_OBJECT { $$ = mkReserved($1); }
    | Tok_STRING { $$ = mkReserved($1); }
    ;

pointer_type
    : type Tok_STAR { $$ = $1; }
    | Tok_VOID Tok_STAR { $$ = mkReserved($1); }
    ;

array_type
    : array_type rank_specifier { $$ = $1; freeTree($2); }
    | builtin_type rank_specifier { $$ = $1; freeTree($2); }
    | qualified_identifier rank_specifier { $$ = $1; freeTree($2); }
    ;

%%

int csyylex(CSSemVal* lval, CSParseState* st) {
    try {
        return csScanToken(lval, st->scanner);
    } catch (const CSScanFailure& failure) {
        csParseError(*st, failure.message);
        // Ends the parse without a message of the parser's own.
        return CSYYerror;
    }
}

void csyyerror(CSParseState* st, const char* message) {
    // The generator's word for a full stack is not the one users have always seen.
    csParseError(*st, std::strcmp(message, "memory exhausted") == 0 ? "yacc stack overflow" : message);
}

int csRunParser(CSParseState& st) { return csyyparse(&st); }
