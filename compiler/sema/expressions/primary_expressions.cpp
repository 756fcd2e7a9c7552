// The leading phase of Expr: literals typed by their values, nil, parentheses, set constructors,
// unary operators, the address operator, the type keywords, inherited calls, raise, goto, begin
// and the statement keywords.

#include <cstring>

#include "constant_values.h"
#include "decimal_reals.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_insight.h"
#include "expression_services.h"
#include "expression_parser.h"
#include "expression_parser_internals.h"
#include "expression_state.h"
#include "helped_types.h"
#include "list_literals.h"
#include "members.h"
#include "message_ids.h"
#include "name_hash.h"
#include "operator_typing.h"
#include "options.h"
#include "real_literal_rounding.h"
#include "real_types.h"
#include "scanner.h"
#include "set_constructors.h"
#include "symbol.h"
#include "symbol_access.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "token_snapshots.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_insight.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

constexpr std::int32_t kMsgClassTypeRequired = ErrId(103);    // E2021
constexpr std::int32_t kMsgPointerTypeRequired = ErrId(99);   // E2017
constexpr std::int32_t kMsgInheritedForm = ErrId(157);        // E2075
constexpr std::int32_t kMsgMethodIdentifier = ErrId(178);     // E2096
constexpr std::int32_t kMsgReraiseOutside = ErrId(227);       // E2145
constexpr std::int32_t kMsgAddressOfOverloaded = ErrId(689);  // E2607
constexpr std::int32_t kTextAtOperator = MsgId(0, 87);        // "@ operator"
constexpr int kWarnLostExtendedPrecision = 66;
constexpr std::uint8_t kNodeRaise = 195;
constexpr std::uint8_t kNodeLabel = 185;
constexpr std::uint32_t kOverloadedRoutine = 0x800;
constexpr std::uint32_t kRoutineHasSelf = 0x40;
// The largest Currency value and the largest scaled value a Double holds exactly (2^53 / 10000).
constexpr long double kCurrencyMagnitude = 922337203685477.625L;
// This is 2^53 - 1, compared with the literal times 10000: 900719925474.0991 gives exactly this
// number of units and is still a Double, while 900719925474.0992 is one unit too many.
constexpr std::uint64_t kDoubleScaledUnits = 9007199254740991ULL;

// Yields 0 when no scanner line service is installed.
std::int32_t PeLine() { return expressionServices.scannerLine ? expressionServices.scannerLine() : 0; }

// The type of an integer literal: the first of 0..127, Byte, 0..32767, Word, 0..2147483647 and
// Cardinal that holds it.
TypeRecord* PeIntConstType(std::uint32_t v) {
    // The tests must stay in ascending order, as each relies on the earlier ones having failed:
    // 200 is past 127 and becomes Byte, 300 is past 255 and becomes the non-negative SmallInt, and
    // 40000 becomes Word.
    if (v <= 127) return StdType(kStdPosShortInt);
    if (v <= 255) return StdType(kStdByte);
    if (v <= 32767) return StdType(kStdPosSmallInt);
    if (v <= 65535) return StdType(kStdWord);
    if (v <= 2147483647u) return StdType(kStdPosInteger);
    return StdType(kStdCardinal);
}

// Expects the label as the current token and a ":" after it, which both callers have checked by
// prefetching. The hook takes over with the ":" still current; without it the label node is joined
// to the statement that follows.
Node* PeLabel(std::uint8_t context) {
    Symbol* label = SymLookupEx(HashName(token.text), token.text, nullptr);
    Scan();
    if (exprParserHooks.labelStatement) return exprParserHooks.labelStatement(label, context);
    Scan();  // the ":"
    return StmtConcat(MakeStatement(kNodeLabel, SymNode(label), nullptr), ExprStmt(context));
}

Node* PeInteger(std::uint8_t context, bool* finished) {
    // Only in the statement contexts below 3 can a number be a label. The next token is merely
    // peeked at, so when it is no colon the number is still current and is read as a constant.
    if (context < 3 && PrefetchNextToken()->code == tColon) {
        *finished = true;
        return PeLabel(context);
    }
    // The cast keeps the 32 bits and the type carries the sign: 3000000000 is stored as
    // -1294967296 with type Cardinal.
    Node* n = MakeIntConst(PeIntConstType(token.value), static_cast<std::int32_t>(token.value));
    Scan();
    return n;
}

Node* PeInteger64() {
    auto v = static_cast<std::int64_t>(token.int64Value);
    // A negative v means that the top bit of the unsigned literal is set: 9223372036854775808 does
    // not fit Int64 and becomes UInt64 with the same bits.
    Node* n = MakeLongConst(StdType(v < 0 ? kStdUInt64 : kStdInt64), v);
    Scan();
    return n;
}

Node* PeReal() {
    // Ten bytes hold the extended value; the other six stay zero, so the constant never contains
    // stray bytes.
    std::uint8_t value[16] = {};
    std::memcpy(value, &token.realValue, 10);
    long double magnitude = token.realValue < 0 ? -token.realValue : token.realValue;
    const char* point = std::strchr(token.text, '.');
    // A literal stays a scaled decimal only if it is within Currency range, has no exponent and
    // has at most four decimals. 1.2345 qualifies; 1.23456 and 1e3 are ordinary reals.
    bool ordinary = magnitude > kCurrencyMagnitude || std::strpbrk(token.text, "eE") != nullptr ||
                    (point && std::strlen(point + 1) > 4);
    std::uint64_t units = 0;
    // The text has the last word: if it cannot be turned into whole units, the literal falls back
    // to an ordinary real.
    if (!ordinary && !DecimalTimes10000(token.text, &units)) ordinary = true;
    TypeRecord* type;
    if (ordinary) {
#ifdef QX_TARGET_X86
        type = StdType(kStdExtended);
#else
        if (RealExtendedCompatibility()) {
            type = MakeRealTypeEx(kRealExtended, 0);
        } else {
            type = MakeRealType(0);
            // Without extended compatibility the value is cut down in the buffer before the node
            // is made, and the warning is given only when that loses precision.
            if (NeedExtended80Precision(value)) {
                Warn(kWarnLostExtendedPrecision);
                TruncateExt(value);
            }
        }
#endif
    } else {
        // Read from the text exactly: the value times 10000 is an integer.
        UInt64ToExtended(units, value);
#ifdef QX_TARGET_X86
        // The constant now holds the units, not the written value: 1.2345 is stored as 12345. The
        // argument 1, where the ordinary branch passes 0, keeps the two kinds of type apart.
        type = MakeRealType(1);
#else
        // Extended compatibility comes first, whatever the size. Otherwise 1.5 gives 15000 units
        // and becomes a Double, and only values beyond 53 bits take the Comp type.
        if (RealExtendedCompatibility())
            type = MakeRealTypeEx(kRealExtended, 1);
        else if (units <= kDoubleScaledUnits)
            type = MakeRealTypeEx(kRealDouble, 1);
        else
            type = MakeCompType(1);
#endif
    }
    Node* n = MakeRealConst(type, value);
    Scan();
    return n;
}

Node* PeString() {
    Node* n;
    if (token.code == tWideString) {
        // A single wide character is typed as a character, not a string; an empty literal has
        // length 0 and takes the string branch.
        n = token.wideLength == 1 ? MakeConst(StdType(kStdWideChar), token.wideText[0])
                                  : MakeUnicodeStringConst(token.wideText, token.wideLength);
    } else if (token.length == 1) {
        std::uint32_t code = token.value;
        if (code >= 256) {
            n = MakeConst(StdType(kStdWideChar), static_cast<std::int32_t>(code));
        } else {
            // An AnsiChar constant is made from the code, so the code must agree with the byte the
            // scanner stored in the text.
            if (code != static_cast<unsigned char>(token.text[0])) InternalError("E", kECharLiteralByte);
            n = MakeConst(StdType(kStdAnsiChar), static_cast<std::int32_t>(code));
        }
    } else if (compOptions.switches['H' - 'A']) {
        n = MakeAnsiStringConstFromToken(token.text, token.length);
    } else {
        n = MakeShortStringConstFromToken(token.text, token.length);
    }
    Scan();
    return n;
}

Node* PeParenthesised() {
    Scan();
    Node* n = Expr(ctxExpr);
    if (token.code != tRParen) {
        Expected(tRParen);
        return ErrorNode();
    }
    Scan();
    // A parenthesised variable is a value: it can be neither assigned nor passed by reference.
    if (NodeValueFlags(n) & kValAssignable) {
        // A symbol leaf is shared by the uses of its symbol, so clearing the flag on it would make
        // the variable unassignable elsewhere. It is wrapped in a cast node first, and the flag is
        // cleared only on a node that is not a leaf.
        if (IsSymbolLeaf(n)) n = MakeFieldCast(n, NodeTypeOf(n));
        if (!IsSymbolLeaf(n)) n->valueFlags = static_cast<std::uint8_t>(n->valueFlags & ~kValAssignable);
    }
    return n;
}

// Handed to SetConstructor, which calls it for the expressions between the brackets.
Node* PeSetItem() { return Expr(ctxExpr); }

Node* PeAddress() {
    Scan();
    Node* operand = Expr(ctxAddrOperand);
    TypeRecord* t = NodeTypeOf(operand);
    // Taking the address of a routine gives no unsafe-code notice; any other operand does,
    // including one without a type.
    if (!t || t->form != kFormProcedure) NotifyUnsafeCode(kTextAtOperator);
    if (IsSymbolLeaf(operand)) {
        Symbol* s = NodeSym(operand);
        if (s->kind == kSymOverloadSet) Error(kMsgAddressOfOverloaded);
        // An overloaded routine whose address is taken is marked as used here, with the current
        // line, since no call node will stand for it.
        if ((s->kind == kSymProc || s->kind == kSymMethod) && s->type && s->type->form == kFormProcedure &&
            (s->type->proc.routineFlags & kOverloadedRoutine))
            MarkMethodUsed(s, PeLine());
    }
    Node* n = TakeAddress(operand);
    // Under $T the result gets a typed pointer. Leaves are left alone because they are shared, and
    // operands in error because their type means nothing.
    if (compOptions.switches['T' - 'A'] && !IsSymbolLeaf(n) && NodeTypeOf(operand) &&
        NodeTypeOf(operand) != errorType) {
        // The address of a procedural variable (a field at offset 0, its base of procedural
        // type) is its procedure value: the access's type over its base.
        Node* inner = n->kind == kNodeAddressOf ? n->op1 : nullptr;
        TypeRecord* innerType = inner ? NodeTypeOf(inner) : nullptr;
        // All parts of the pattern must hold, and the order matters: inner is tested for null and
        // for being a leaf before its kind and op2 are read.
        bool procedureValue = inner && !IsSymbolLeaf(inner) && inner->kind == kNodeField && inner->ivalue == 0 &&
                              innerType && innerType->form == kFormPointer &&
                              (!innerType->ptr.baseType || innerType->ptr.baseType->form == kFormUntyped ||
                               innerType->ptr.baseType->form == kFormProcedure) &&
                              NodeTypeOf(inner->op2) && NodeTypeOf(inner->op2)->form == kFormProcedure;
        if (procedureValue) {
            n->type = innerType;
            n->op1 = inner->op2;
        } else if (n->kind == kNodeAddressOf || n->kind == kNodeField) {
            n->type = MakePointerType(NodeTypeOf(operand), nullptr);
        }
    }
    return n;
}

Node* PeTypeKeyword(std::uint8_t context, bool* finished) {
    const char* name;
    // "file" maps to File. The string keyword depends on the mode: in ANSI mode $H chooses
    // AnsiString or ShortString, otherwise it is UnicodeString and $H has no effect.
    if (token.code == tFile) {
        name = "File";
    } else if (compOptions.featureFlags & kFeatureAnsiMode) {
        name = compOptions.switches['H' - 'A'] ? "AnsiString" : "ShortString";
    } else {
        name = "UnicodeString";
    }
    Symbol* sym = ImportFromSystem(HashName(name), name);
    Scan();
    TypeRecord* type = sym ? sym->type : errorType;
    // Contexts above 27 accept a bare type, so without a "(" the symbol itself is the finished
    // answer. Elsewhere the keyword can only begin a cast, and a missing "(" leads to Skip below.
    if (context > 27 && token.code != tLParen) {
        *finished = true;
        return sym ? SymNode(sym) : ErrorNode();
    }
    if (token.code != tLParen) {
        Skip(tLParen, cDeclStart | cExprStart | cStatStart);
        return ErrorNode();
    }
    Scan();
    // The hook starts just after the "(". Without it the operand is parsed and dropped, so that
    // the parser still ends up after the ")".
    if (exprParserHooks.typeCast) return exprParserHooks.typeCast(type);
    Expr(ctxExpr);
    if (token.code == tRParen) Scan();
    return ErrorNode();
}

Node* PeInherited(std::uint8_t context) {
    Scan();
    if (token.code != tIdent) {
        // A plain "inherited" without a name is left wholly to the hook, which is called with the
        // following token current.
        if (exprParserHooks.callInherited) return exprParserHooks.callInherited();
        Error(kMsgUnsupportedFeature, "inherited");
        return ErrorNode();
    }
    Symbol* self = symtabState.selfParam;
    if (!self) {
        Error(kMsgInheritedForm);
        Scan();
        return ErrorNode();
    }
    TypeRecord* t = self->type;
    // In a class method Self is a class reference, so the search moves to the class it refers to.
    if (t && t->form == kFormClassRef) t = t->ref.classType;
    // Outside a helper the search starts at the ancestor; inside one at the helper itself.
    Symbol* member = nullptr;
    if (t && t->form == kFormHelper) {
        member = FldLookup(t, token.hash, token.text);
        // Inside a helper its own fields are tried first, and the wider search runs only when that
        // finds nothing.
        if (!member) member = ExprObjFldLookupEx(t, token.hash, token.text, symtabState.curUnit, 0x8B);
    } else if (t && (typeDesc[t->form] & kTdStructured) && t->st.ancestor) {
        // A type without an ancestor leaves the member null, which is reported below as an
        // undeclared name.
        member = ExprObjFldLookupEx(t->st.ancestor, token.hash, token.text, symtabState.curUnit, 0x83);
    }
    if (!member) {
        Error(kMsgUndeclared, token.text);
        Scan();
        return ErrorNode();
    }
    Scan();
    switch (member->kind) {
        case kSymMethod:
        case kSymForwardProc:
        case kSymOverloadSet:
        case kSymConstructor:
        case kSymDestructor:
        case kSymProperty:
            // The name has been scanned by now, so the hook continues with whatever follows it,
            // such as an argument list.
            return exprParserHooks.inheritedMember ? exprParserHooks.inheritedMember(SymNode(self), member, context)
                                                   : ErrorNode();
        default: Error(kMsgMethodIdentifier); return ErrorNode();
    }
}

// Code insight offers the labels in reach (type request 8).
constexpr int kTamblorLabels = 8;

Node* PeGoto() {
    Scan();
    if (token.code == tTamblorPoint) TamblorType(kTamblorLabels);
    Symbol* label = nullptr;
    // When neither a number nor a name can be reached, the label stays null and a goto is still
    // built from it.
    if (token.code == tNumber || token.code == tIdent ||
        SkipTo(cIdent | cNumber, cDeclStart | cStatStart | cSemicolon)) {
        label = TrySymLookupEx(HashName(token.text), token.text, nullptr);
        Scan();
        if (token.code == tTamblorPoint) TamblorType(kTamblorLabels);
    }
    if (exprParserHooks.makeGoto) return exprParserHooks.makeGoto(label, PeLine());
    return MakeGotoStmt(label, PeLine());
}

bool PeStatementEnd(TokenCode code) {
    switch (code) {
        case tElse:
        case tEnd:
        case tExcept:
        case tFinalization:
        case tFinally:
        case tUntil:
        case tSemicolon: return true;
        default: return false;
    }
}

bool PeClassOperand(TypeRecord* t) {
    if (t && t->form == kFormInstantiated) t = HookInstantiate(t);
    // A type parameter counts as a class when bit 4 of its flags is set; an instantiated generic
    // is judged by what it resolves to.
    return t && (t->form == kFormClass || (t->form == kFormTypeParam && (t->param.flags & 4)));
}

Node* PeRaise() {
    Node* n = MakeStatement(kNodeRaise, nullptr, nullptr);
    n->type = VoidType();
    Scan();
    if (PeStatementEnd(token.code)) {
        // With no handler hook installed, a bare raise counts as standing outside a handler and is
        // reported.
        if (!exprParserHooks.inExceptionHandler || !exprParserHooks.inExceptionHandler()) Error(kMsgReraiseOutside);
        // The empty statement in the first operand marks a re-raise, as a raise with an exception
        // has its expression there.
        n->op1 = EmptyStatement();
        return n;
    }
    Node* e = Expr(ctxExpr);
    TypeRecord* t = NodeTypeOf(e);
    // The name of a class has a class type too but is no instance, so a type reference is rejected
    // even though PeClassOperand accepts its type.
    bool typeReference = !IsSymbolLeaf(e) && e->kind == kNodeGenericTypeRef;
    if (t != errorType && (!PeClassOperand(t) || typeReference)) Error(kMsgClassTypeRequired);
    n->op1 = e;
    // AT is an ordinary identifier to the scanner and has meaning only here, after the exception,
    // so it remains usable as a name elsewhere.
    if (token.code == tIdent && NameCmp(token.text, "AT") == 0) {
        Scan();
        Node* address = Expr(ctxExpr);
        TypeRecord* at = NodeTypeOf(address);
        if (at != errorType && (!at || at->form != kFormPointer)) Error(kMsgPointerTypeRequired);
        n->op2 = address;
    }
    return n;
}

Node* PeBegin(std::uint8_t context, bool* finished) {
    // A block is valid only as a statement. Inside an expression the parser skips ahead and
    // finished stops the operator loop.
    if (context > ctxStmt) {
        *finished = true;
        SkipTo(cExprStart, cDeclStart);
        return ErrorNode();
    }
    Scan();
    Node* n = ExprStmt(ctxStmtList);
    if (token.code == tEnd)
        Scan();
    else
        Skip(tEnd, cDeclStart | cStatStart);
    return n;
}

Node* PeAsm(bool* finished) {
    *finished = true;
    if (exprParserHooks.assemblerBlock) return exprParserHooks.assemblerBlock();
    Error(kMsgUnsupportedFeature, "ASM");
    // The block is passed over with its own "end", which would otherwise close the statement list
    // around it.
    Scan();
    // Skip may stop at a declaration or statement start instead, so the token is checked again
    // before an "end" is consumed.
    if (Skip(tEnd, cDeclStart | cStatStart) && token.code == tEnd) Scan();
    return ErrorNode();
}

Node* PeKeywordStatement(bool* finished) {
    *finished = true;
    // The keyword is passed on unscanned, so the hook sees the statement from its first token.
    if (exprParserHooks.keywordStatement) return exprParserHooks.keywordStatement(token.code);
    Error(kMsgUnsupportedFeature, GetTokenString(token.code));
    Scan();
    // Stops before the ";" or "end" without consuming it, which leaves the separator to the
    // statement list.
    SkipTo(0, cSemicolon | cEnd | cDeclStart);
    return ErrorNode();
}

Node* PeStatementEndToken(std::uint8_t context, bool* finished) {
    // In a statement context this is an empty statement, as between two semicolons. The token
    // stays unread for the enclosing list, and finished stays false.
    if (context <= ctxStmt) return EmptyStatement();
    *finished = true;
    SkipTo(cExprStart, 0);
    return ErrorNode();
}

// Out of the leading phase's frame: the name's buffer would otherwise be on the stack once per
// nested level.
[[gnu::noinline]] Node* PeIdentifier(std::uint8_t context, bool* finished) {
    char name[kTokenTextSize];
    // The name and hash are saved before any prefetch or scan moves the token on.
    CopyTokenText(name);
    std::uint8_t hash = token.hash;
    if (context < 3 && PrefetchNextToken()->code == tColon) {
        Symbol* s = TrySymLookupEx(hash, name, nullptr);
        // A colon alone is not enough: the name must be declared as a label, otherwise it is read
        // as an ordinary identifier.
        if (s && s->kind == kSymLabel) {
            *finished = true;
            return PeLabel(context);
        }
    }
    // The hook gets the identifier as the current token, whereas the designator hook below is
    // called after the name has been scanned and looked up.
    if (exprParserHooks.identifier) return exprParserHooks.identifier(context, finished);
    Scan();
    Symbol* s = SymLookupEx(hash, name, nullptr);
    if (exprParserHooks.designator) return exprParserHooks.designator(s, context);
    // A type name where a type is wanted is the answer itself.
    if (s->kind == kSymType && (context == ctxTypeOperand || (context > 27 && token.code != tLParen))) *finished = true;
    return SymNode(s);
}

}  // namespace

// Falls back to Expr when no statement parser is installed.
Node* ExprStmt(std::uint8_t context) { return exprParserHooks.stmt ? exprParserHooks.stmt(context) : Expr(context); }

// Reads the part of an expression that begins with the current token. When finished comes back
// true the node is the whole answer and no operators are to be applied to it; otherwise the caller
// may go on with them. It is cleared first, so the helpers only have to set it.
Node* ExprLeadingPhase(std::uint8_t context, bool* finished) {
    *finished = false;
    switch (token.code) {
        case tIdent: return PeIdentifier(context, finished);
        case tNumber: return PeInteger(context, finished);
        case tNumber64: return PeInteger64();
        case tReal: return PeReal();
        case tString:
        case tWideString: return PeString();
        case tCaret: {
            // ^ and a printable character is a control-character literal.
            auto next = static_cast<unsigned char>(token.start[1]);
            // The character must follow the caret directly, so ^M is rescanned as a string while a
            // caret before a space goes to recovery.
            if (next > ' ' && next < 0x7F) {
                ScanString();
                if (token.code == tString || token.code == tWideString) return PeString();
            }
            *finished = true;
            return ExprRecover(context);
        }
        case tNil: Scan(); return StdConst(kStdPointer, 0);
        case tNot:
        case tMinus:
        case tPlus: {
            // Scan overwrites the token, so the operator is saved first.
            TokenCode op = token.code;
            Scan();
            // ctxKeepList makes a "[" in the operand come back as a list literal instead of being
            // turned into a set at once.
            constexpr std::uint8_t kOperand = ctxMulOperand | ctxKeepList;
            return TypeUnaryOperator(op, token.code == tLParen ? ExprAtSameLevel(kOperand) : Expr(kOperand));
        }
        case tAt: return PeAddress();
        case tLParen: return PeParenthesised();
        case tLBracket:
            // ParseListLiteral is entered with the "[" still current, while SetConstructor expects
            // it to have been passed.
            if (context & ctxKeepList) return ParseListLiteral(6);
            Scan();
            return SetConstructor(&PeSetItem);
        case tStringWord:
        case tFile: return PeTypeKeyword(context, finished);
        case tInherited: return PeInherited(context);
        case tFunction:
        case tProcedure:
        case tIf:
        case tWhile:
        case tRepeat:
        case tFor:
        case tCase:
        case tWith:
        case tTry: return PeKeywordStatement(finished);
        case tBegin: return PeBegin(context, finished);
        case tGoto: return PeGoto();
        case tRaise: return PeRaise();
        case tAsm: return PeAsm(finished);
        case tTamblorPoint:
            TamblorExpr();
            *finished = true;
            return ExprRecover(context);
        default:
            if (PeStatementEnd(token.code)) return PeStatementEndToken(context, finished);
            *finished = true;
            return ExprRecover(context);
    }
}
