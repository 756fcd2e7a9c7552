// The token name table and the class mask of every token code.

#include "token_codes.h"

const char* const tokStrTab[kTokenCount] = {
    "identifier",
    "number",
    "number",
    "real constant",
    "string constant",
    "string constant",
    "package start",
    "AND",
    "ARRAY",
    "AS",
    "ASM",
    "BEGIN",
    "CASE",
    "CLASS",
    "CONST",
    "CONSTRUCTOR",
    "DESTRUCTOR",
    "DISPINTERFACE",
    "DIV",
    "DO",
    "DOWNTO",
    "ELSE",
    "END",
    "EXCEPT",
    "EXPORTS",
    "FILE",
    "FINALIZATION",
    "FINALLY",
    "FOR",
    "FUNCTION",
    "GOTO",
    "IF",
    "IMPLEMENTATION",
    "IN",
    "INHERITED",
    "INITIALIZATION",
    "INLINE",
    "INTERFACE",
    "IS",
    "LABEL",
    "LIBRARY",
    "MOD",
    "NIL",
    "NOT",
    "OBJECT",
    "OF",
    "OR",
    "PACKED",
    "PROCEDURE",
    "PROGRAM",
    "PROPERTY",
    "RAISE",
    "RECORD",
    "REPEAT",
    "RESOURCESTRING",
    "SET",
    "SHL",
    "SHR",
    "STRING",
    "THEN",
    "THREADVAR",
    "TO",
    "TRY",
    "TYPE",
    "UNIT",
    "UNTIL",
    "USES",
    "VAR",
    "WHILE",
    "WITH",
    "XOR",
    "+",
    "-",
    "*",
    "/",
    "=",
    "<>",
    "<",
    "<=",
    ">",
    ">=",
    "(",
    ")",
    "[",
    "]",
    ":=",
    ".",
    "..",
    ":",
    ";",
    ",",
    "^",
    "@",
    "tamblor point",
    "end of file",
};

namespace {

constexpr std::uint32_t Decl = cDeclStart, Expr = cExprStart, Type = cTypeStart, Stat = cStatStart;

}  // namespace

const std::uint32_t classTab[kTokenCount] = {
    Expr | Type | cIdent,   // identifier
    Expr | Type | cNumber,  // number
    Expr | Type | cNumber,  // number (64 bits)
    Expr,                   // real
    Expr,                   // string
    Expr,                   // wide string
    0,                      // package start
    0,                      // AND
    Type,                   // ARRAY
    0,                      // AS
    Decl | Stat,            // ASM
    Decl | Stat,            // BEGIN
    Stat,                   // CASE
    Type,                   // CLASS
    Decl,                   // CONST
    Decl,                   // CONSTRUCTOR
    Decl,                   // DESTRUCTOR
    Type,                   // DISPINTERFACE
    0,                      // DIV
    0,                      // DO
    cTo,                    // DOWNTO
    0,                      // ELSE
    Decl | cEnd,            // END
    0,                      // EXCEPT
    Decl,                   // EXPORTS
    Type,                   // FILE
    Decl,                   // FINALIZATION
    0,                      // FINALLY
    Stat,                   // FOR
    Decl,                   // FUNCTION
    Stat,                   // GOTO
    Stat,                   // IF
    Decl,                   // IMPLEMENTATION
    0,                      // IN
    Expr | Stat,            // INHERITED
    Decl,                   // INITIALIZATION
    0,                      // INLINE
    0,                      // INTERFACE
    0,                      // IS
    Decl,                   // LABEL
    0,                      // LIBRARY
    0,                      // MOD
    Expr,                   // NIL
    Expr,                   // NOT
    Type,                   // OBJECT
    cOf,                    // OF
    0,                      // OR
    Type,                   // PACKED
    Decl,                   // PROCEDURE
    0,                      // PROGRAM
    cProperty,              // PROPERTY
    Stat,                   // RAISE
    Type,                   // RECORD
    Stat,                   // REPEAT
    Decl,                   // RESOURCESTRING
    Type,                   // SET
    0,                      // SHL
    0,                      // SHR
    Type,                   // STRING
    0,                      // THEN
    Decl,                   // THREADVAR
    cTo,                    // TO
    Stat,                   // TRY
    Decl,                   // TYPE
    0,                      // UNIT
    0,                      // UNTIL
    cUses,                  // USES
    Decl,                   // VAR
    Stat,                   // WHILE
    Stat,                   // WITH
    0,                      // XOR
    Expr,                   // +
    Expr,                   // -
    0,                      // *
    0,                      // /
    cEqual,                 // =
    0,                      // <>
    0,                      // <
    0,                      // <=
    cGreater,               // >
    0,                      // >=
    Expr | Type | cLParen,  // (
    cRParen,                // )
    Expr,                   // [
    cRBracket,              // ]
    0,                      // :=
    0,                      // .
    0,                      // ..
    cColon,                 // :
    cSemicolon,             // ;
    cComma,                 // ,
    Type,                   // ^
    0,                      // @
    cAlwaysStop,            // tamblor point
    cAlwaysStop,            // end of file
};

const char* GetTokenString(TokenCode code) { return code < kTokenCount ? tokStrTab[code] : ""; }
