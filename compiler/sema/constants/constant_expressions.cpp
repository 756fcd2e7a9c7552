// Folding of constant expressions: literals, constant symbols, enumeration elements (also
// qualified by their type's name), parentheses, sign, not, the arithmetic, logical and shift
// operators on integers and reals, set constructors and the set operators, and the comparisons.
// Every operand is folded as soon as it is read.

#include "constant_expressions.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "constant_initialisers.h"
#include "constant_folding.h"
#include "constant_values.h"
#include "designators.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "name_hash.h"
#include "nesting_depth.h"
#include "operator_typing.h"
#include "options.h"
#include "scanner.h"
#include "set_constructors.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_queries.h"
#include "type_records.h"
#include "message_ids.h"

namespace {

bool IsReal(const Node* n) { return n->type && n->type->form == kFormReal; }
bool IsOrdinal(const Node* n) { return n->type && (typeDesc[n->type->form] & kTdOrdinal); }

long double RealOf(const Node* n) {
    if (IsReal(n)) {
        long double v = 0;
        std::memcpy(&v, n->value, 10);
        return v;
    }
    return static_cast<long double>(GetInt64Value(n));
}

Node* RealConst(long double v) {
    std::uint8_t bytes[16] = {};
    std::memcpy(bytes, &v, 10);
    return MakeFloatConst(StdType(kStdExtended), bytes);
}

Node* ErrorConst() { return MakeConst(errorType, 0); }

// An operator node over two constants, folded in place by the tree folder.
Node* FoldedOperator(std::uint8_t kind, TypeRecord* type, Node* a, Node* b) {
    return FoldExpr(MakeOp(kind, type, a, b));
}

Node* AsInt64(const Node* n) { return MakeLongConst(StdType(kStdInt64), GetInt64Value(n)); }

Node* AsReal(const Node* n) { return RealConst(RealOf(n)); }

// The folder's 64-bit operator kind for a token; 0 when there is none.
std::uint8_t Int64Kind(TokenCode op) {
    switch (op) {
        case tPlus: return 70;
        case tMinus: return 71;
        case tStar: return 72;
        case tDiv: return 73;
        case tMod: return 74;
        case tAnd: return 75;
        case tOr: return 76;
        case tXor: return 77;
        case tShl: return 78;
        case tShr: return 79;
        default: return 0;
    }
}

// Comparison kinds come in the order =, <>, <, <=, >, >=.
int ComparisonIndex(TokenCode op) { return ComparisonKindIndex(op); }

// A constant of UInt64, the type of an integer literal above Int64's range: its 64 bits read
// unsigned.
bool IsUInt64(const Node* n) {
    const TypeRecord* t = n->type;
    return t && t->form == kFormInt64 && (t->ord.rangeMask & kRangeUInt64) && !(t->ord.rangeMask & kRangeInt64);
}

Node* AsUInt64(const Node* n) { return MakeLongConst(StdType(kStdUInt64), GetInt64Value(n)); }

// An integer constant as sign and magnitude, so that values of Int64 and of UInt64 meet
// without wrapping; overflow when a result needs more than 64 bits of magnitude.
struct ExactInteger {
    bool negative = false;
    std::uint64_t magnitude = 0;
    bool overflow = false;
};

ExactInteger ExactOf(const Node* n) {
    auto bits = static_cast<std::uint64_t>(GetInt64Value(n));
    if (IsUInt64(n) || GetInt64Value(n) >= 0) return {false, bits, false};
    return {true, 0 - bits, false};
}

ExactInteger ExactSum(ExactInteger a, ExactInteger b) {
    ExactInteger r;
    if (a.negative == b.negative) {
        r.magnitude = a.magnitude + b.magnitude;
        r.overflow = r.magnitude < a.magnitude;
        r.negative = a.negative;
    } else if (a.magnitude >= b.magnitude) {
        r.magnitude = a.magnitude - b.magnitude;
        r.negative = a.negative;
    } else {
        r.magnitude = b.magnitude - a.magnitude;
        r.negative = b.negative;
    }
    r.negative = r.negative && r.magnitude != 0;
    return r;
}

// The exact result of an arithmetic operator (the divisor is not zero).
ExactInteger ExactResult(TokenCode op, ExactInteger a, ExactInteger b) {
    ExactInteger r;
    switch (op) {
        case tPlus: return ExactSum(a, b);
        case tMinus: b.negative = !b.negative && b.magnitude != 0; return ExactSum(a, b);
        case tStar:
            r.magnitude = a.magnitude * b.magnitude;
            r.overflow = a.magnitude != 0 && r.magnitude / a.magnitude != b.magnitude;
            r.negative = a.negative != b.negative;
            break;
        case tDiv:
            r.magnitude = a.magnitude / b.magnitude;
            r.negative = a.negative != b.negative;
            break;
        default:  // mod: the remainder takes the dividend's sign
            r.magnitude = a.magnitude % b.magnitude;
            r.negative = a.negative;
            break;
    }
    r.negative = r.negative && r.magnitude != 0;
    return r;
}

// Whether the value of the result typed type (UInt64 read unsigned, the others signed) is the
// exact result.
bool HoldsExactly(const Node* n, ExactInteger exact) {
    if (exact.overflow) return false;
    auto bits = static_cast<std::uint64_t>(GetInt64Value(n));
    bool unsignedRead = n->type && (typeDesc[n->type->form] & kTdOrdinal) && (n->type->ord.rangeMask & kRangeUInt64) &&
                        !(n->type->ord.rangeMask & kRangeInt64);
    if (unsignedRead || n->type->ord.rangeMask == 0) return !exact.negative && bits == exact.magnitude;
    if (exact.negative) return GetInt64Value(n) < 0 && 0 - bits == exact.magnitude;
    return GetInt64Value(n) >= 0 && bits == exact.magnitude;
}

int ExactOrder(ExactInteger a, ExactInteger b) {
    if (a.negative != b.negative) return a.negative ? -1 : 1;
    int order = a.magnitude < b.magnitude ? -1 : a.magnitude > b.magnitude ? 1 : 0;
    return a.negative ? -order : order;
}

// Arithmetic with a UInt64 operand runs in UInt64 when the other operand has no negative value,
// else in the 64-bit type of no range (signed and unsigned mixed). A result the operation gives
// other than the exact one is reported: the 64 bits would hold another number.
Node* CombineWithUInt64(TokenCode op, Node* a, Node* b) {
    std::uint8_t kind = Int64Kind(op);
    if (op == tShl || op == tShr) {
        if (!IsUInt64(a)) return nullptr;  // a shift takes its type from the left operand
        return FoldedOperator(kind, StdType(kStdUInt64), AsUInt64(a), AsInt64(b));
    }
    if (op == tAnd || op == tOr || op == tXor)
        return FoldedOperator(kind, StdType(kStdUInt64), AsUInt64(a), AsUInt64(b));
    bool mixed = ExactOf(a).negative || ExactOf(b).negative;
    TypeRecord* type = StdType(mixed ? kStdUInt64NoMask : kStdUInt64);
    std::int32_t errorsBefore = errCnt;
    Node* n = FoldedOperator(kind, type, MakeLongConst(type, GetInt64Value(a)), MakeLongConst(type, GetInt64Value(b)));
    if (errCnt != errorsBefore) return ErrorConst();
    if (!HoldsExactly(n, ExactResult(op, ExactOf(a), ExactOf(b)))) {
        Error(kMsgConstOverflow);
        return ErrorConst();
    }
    return MakeOrdinalConst(StdType(kStdUInt64), GetInt64Value(n));
}

// An element of the enumeration being parsed: typed only when its list ends. A true constant whose
// value failed has the same kind, flags and error type, but it is in no element list.
bool IsElementBeingParsed(const Symbol* s) {
    if (s->kind != kSymConst || s->flags != kEnumElementFlags || s->type != errorType) return false;
    for (const Symbol* e = symtabState.enumLiterals; e; e = e->next)
        if (e == s) return true;
    return false;
}

// The constant a symbol stands for: constants (values of up to 4 bytes inline, larger ones in a
// block) and enumeration elements.
Node* ConstOfSymbol(Symbol* s) {
    TypeRecord* t = s->type;
    if (IsElementBeingParsed(s)) return MakeOrdinalConst(StdType(kStdInteger), static_cast<std::int32_t>(s->value));
    if (!t || t == errorType) return ErrorConst();
    if (t->form == kFormInt64) return MakeLongConst(t, *reinterpret_cast<std::int64_t*>(s->value));
    if (typeDesc[t->form] & kTdOrdinal) {
        std::int64_t v = t->ord.low < 0 ? static_cast<std::int32_t>(s->value) : static_cast<std::uint32_t>(s->value);
        return MakeOrdinalConst(t, v);
    }
    if (t->size > 4 || t->form >= kFormShortString) return MakeConstNode(t, reinterpret_cast<void*>(s->value));
    Node* n = MakeConstNode(t, nullptr);
    n->ivalue = static_cast<std::intptr_t>(s->value);
    return n;
}

// After a type's name: a . and an element of the named enumeration; also while that enumeration
// is being parsed, when its elements are not yet typed by it.
Node* QualifiedElement(Symbol* typeSym) {
    TypeRecord* t = typeSym->type;
    bool parsing = typeSym == symtabState.enumTypeSym;
    if (token.code != tDot || (!parsing && (!t || t->form != kFormEnum))) return nullptr;
    ScanQIdent();
    Symbol* lit = nullptr;
    if (token.code == tIdent) {
        if (t && t->form == kFormEnum) lit = FindEnumLiteral(t, token.hash, token.text);
        if (!lit && parsing) lit = FindEnumElement(symtabState.enumLiterals, token.hash, token.text);
        if (!lit) Error(ErrId(85), token.text);
        Scan();
    }
    return lit ? ConstOfSymbol(lit) : ErrorConst();
}

// Passes over a parenthesised argument list, nested parentheses and brackets included.
void SkipArguments() {
    int depth = 0;
    do {
        if (token.code == tLParen || token.code == tLBracket) ++depth;
        if (token.code == tRParen || token.code == tRBracket) --depth;
        Scan();
    } while (depth > 0 && token.code != tEndOfFile);
}

Node* FromSymbol(Symbol* s);

// After a unit's or namespace's name: the name after the dot, looked up as the expression
// analyser looks it up (the dot is current).
Node* UnitQualified(Symbol* qualifier) {
    ScanQIdent();
    if (token.code != tIdent) {
        Expected(tIdent);
        return ErrorConst();
    }
    char name[kTokenTextSize];
    CopyTokenText(name);
    Symbol* s = QualifiedName(qualifier, token.hash, name);
    Scan();
    return s ? FromSymbol(s) : ErrorConst();
}

Node* FromSymbol(Symbol* s) {
    bool call = token.code == tLParen;
    if (s->type == errorType && !IsElementBeingParsed(s)) {  // undeclared or failed: already reported
        if (call) SkipArguments();
        return ErrorConst();
    }
    if (s->kind == kSymType || s == symtabState.enumTypeSym) {
        if (Node* n = QualifiedElement(s)) return n;
    }
    if ((s->kind == kSymUnit || s->kind == kSymNamespace) && token.code == tDot) return UnitQualified(s);
    if (s->kind == kSymConst) return ConstOfSymbol(s);
    // Value typecasts and standard functions are folded by the expression analyser; this folder
    // says so instead of giving a value of its own.
    if (call && (s->kind == kSymType || s->kind == kSymStdProc)) {
        Error(kMsgUnsupportedFeature, s->kind == kSymType ? "typecast" : s->name);
        SkipArguments();
        return ErrorConst();
    }
    Error(kMsgConstExpected);
    if (call) SkipArguments();
    return ErrorConst();
}

Node* Expression();

// Out of Factor's frame: the name's buffer would otherwise be on the stack once per nested level.
[[gnu::noinline]] Node* NamedOperand() {
    char name[kTokenTextSize];
    CopyTokenText(name);
    std::uint8_t hash = token.hash;
    Scan();
    return FromSymbol(SymLookupEx(hash, name, nullptr));
}

Node* Factor() {
    switch (token.code) {
        case tNumber: {
            std::int64_t v = token.value;
            Scan();
            return MakeOrdinalConst(IntegerTypeOfValue(v), v);
        }
        case tNumber64: {
            // A literal above Int64's range is a UInt64 constant.
            auto v = static_cast<std::int64_t>(token.int64Value);
            Scan();
            return MakeOrdinalConst(StdType(v < 0 ? kStdUInt64 : kStdInt64), v);
        }
        case tReal: {
            long double v = token.realValue;
            Scan();
            return RealConst(v);
        }
        case tString: {
            Node* n;
            if (token.length == 1)
                n = MakeConst(StdType(kStdAnsiChar), static_cast<std::uint8_t>(token.text[0]));
            else
                n = MakeStringConst(token.text, token.length);
            Scan();
            return n;
        }
        case tWideString: {
            Node* n;
            if (token.wideLength == 1)
                n = MakeConst(StdType(kStdWideChar), token.wideText[0]);
            else
                n = MakeUnicodeStringConst(token.wideText, token.wideLength);
            Scan();
            return n;
        }
        case tCaret: {
            // ^ and a printable character is a control-character literal here, not a pointer type.
            auto next = static_cast<unsigned char>(token.start[1]);
            if (next > ' ' && next < 0x7F) {
                ScanString();
                if (token.code == tString || token.code == tWideString) return Factor();
            }
            Error(kMsgConstExpected);
            if (token.code != tEndOfFile) Scan();
            return ErrorConst();
        }
        case tLBracket: Scan(); return SetConstructor(&Expression);
        case tLParen: {
            Scan();
            Node* n = Expression();
            if (token.code == tRParen)
                Scan();
            else
                Error(ErrId(111), "')'", token.text);
            return n;
        }
        case tNot: {
            NestingLevel level;
            Scan();
            Node* n = Factor();
            if (n->type == errorType) return n;
            if (!IsOrdinal(n)) {
                Error(kMsgNotApplicable);
                return ErrorConst();
            }
            if (n->type->form == kFormBoolean) return MakeBoolConst(GetInt64Value(n) == 0);
            std::int64_t v = ~GetInt64Value(n);
            return MakeOrdinalConst(n->type->form == kFormInt64 ? n->type : IntegerTypeOfValue(v), v);
        }
        case tIdent: return NamedOperand();
        default:
            Error(kMsgConstExpected);
            if (token.code != tEndOfFile) Scan();
            return ErrorConst();
    }
}

bool IsSet(const Node* n) { return n->type && n->type->form == kFormSet; }

bool IsTextForm(const Node* n) {
    switch (n->type ? n->type->form : 0) {
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormAnsiString:
        case kFormUnicodeString:
        case kFormWideString: return true;
        default: return false;
    }
}

// Characters and strings joined by "+": a string of the language's default string type.
Node* Concatenate(const Node* a, const Node* b) {
    std::u16string left, right;
    ConstantText(a, &left);
    ConstantText(b, &right);
    std::u16string text = left + right;
    auto count = static_cast<std::int32_t>(text.size());
    if (compOptions.featureFlags & kFeatureAnsiMode) {
        AnsiStringVal* bytes = ToAnsiString(text.data(), count, 0);
        return MakeAnsiStringConstFromToken(bytes->text, static_cast<std::int32_t>(bytes->length));
    }
    return MakeUnicodeStringConst(text.data(), count);
}

Node* Combine(TokenCode op, Node* a, Node* b) {
    if (a->type == errorType || b->type == errorType) return ErrorConst();
    if (IsSet(a) || IsSet(b)) return FoldSetOperation(op, a, b);
    if (IsTextForm(a) || IsTextForm(b)) {
        if (op == tPlus && IsTextForm(a) && IsTextForm(b)) return Concatenate(a, b);
        Error(kMsgNotApplicable);
        return ErrorConst();
    }
    bool real = IsReal(a) || IsReal(b) || op == tSlash;
    if (real) {
        std::uint8_t kind = op == tPlus ? 100 : op == tMinus ? 101 : op == tStar ? 102 : op == tSlash ? 103 : 0;
        if (kind) return RealConst(RealOf(FoldedOperator(kind, StdType(kStdExtended), AsReal(a), AsReal(b))));
        Error(kMsgConstExpected);
        return ErrorConst();
    }
    if (!IsOrdinal(a) || !IsOrdinal(b)) {
        Error(kMsgConstExpected);
        return ErrorConst();
    }
    bool boolean = a->type->form == kFormBoolean && b->type->form == kFormBoolean;
    if ((op == tDiv || op == tMod) && GetInt64Value(b) == 0) {
        Error(ErrId(180));  // E2098 Division by zero
        return ErrorConst();
    }
    // Folded in 64 bits, overflow reported there; the result is typed by its value below. A
    // declared constant whose fold was reported takes no value: it would be a wrapped one.
    if ((IsUInt64(a) || IsUInt64(b)) && !boolean) {
        if (Node* n = CombineWithUInt64(op, a, b)) return n;
    }
    std::uint8_t kind = Int64Kind(op);
    std::int64_t r = 0;
    std::int32_t errorsBefore = errCnt;
    if (kind) r = GetInt64Value(FoldedOperator(kind, StdType(kStdInt64), AsInt64(a), AsInt64(b)));
    if (errCnt != errorsBefore) return ErrorConst();
    if (boolean) return MakeBoolConst(r != 0);
    bool wide = a->type->form == kFormInt64 || b->type->form == kFormInt64;
    return MakeOrdinalConst(wide ? StdType(kStdInt64) : IntegerTypeOfValue(r), r);
}

Node* Term(Node* first) {
    Node* n = first ? first : Factor();
    while (token.code == tStar || token.code == tSlash || token.code == tDiv || token.code == tMod ||
           token.code == tAnd || token.code == tShl || token.code == tShr) {
        TokenCode op = token.code;
        Scan();
        n = Combine(op, n, Factor());
    }
    return n;
}

Node* Simple(Node* first) {
    Node* n;
    if (!first && (token.code == tMinus || token.code == tPlus)) {
        bool negate = token.code == tMinus;
        Scan();
        n = Term(nullptr);
        if (negate && n->type != errorType) {
            if (IsReal(n))
                n = RealConst(-RealOf(n));
            else if (IsUInt64(n)) {
                // Only 2^63 has a negative: the smallest Int64; any other value overflows.
                std::int32_t errorsBefore = errCnt;
                n = FoldExpr(MakeOp(92, n->type, n, nullptr));
                if (errCnt != errorsBefore) n = ErrorConst();
            } else if (IsOrdinal(n) && GetInt64Value(n) == INT64_MIN) {
                Error(kMsgConstOverflow);
                n = ErrorConst();
            } else if (IsOrdinal(n)) {
                std::int64_t v = -GetInt64Value(n);
                n = MakeOrdinalConst(n->type->form == kFormInt64 ? n->type : IntegerTypeOfValue(v), v);
            } else {
                Error(kMsgNotApplicable);
                n = ErrorConst();
            }
        }
    } else {
        n = Term(first);
    }
    while (token.code == tPlus || token.code == tMinus || token.code == tOr || token.code == tXor) {
        TokenCode op = token.code;
        Scan();
        n = Combine(op, n, Term(nullptr));
    }
    return n;
}

bool IsRelational(TokenCode code, bool equality) {
    switch (code) {
        case tEqual: return equality;
        case tNotEqual:
        case tLess:
        case tLessEqual:
        case tGreater:
        case tGreaterEqual:
        case tIn: return true;
        default: return false;
    }
}

Node* Compare(TokenCode op, Node* a, Node* b) {
    if (a->type == errorType || b->type == errorType) return ErrorConst();
    if (op == tIn || IsSet(a) || IsSet(b)) return FoldSetOperation(op, a, b);
    bool numeric = (IsReal(a) || IsIntegerForm(a->type)) && (IsReal(b) || IsIntegerForm(b->type));
    if (numeric && (IsReal(a) || IsReal(b))) {
        Node* holds = FoldedOperator(static_cast<std::uint8_t>(120 + ComparisonIndex(op)), StdType(kStdBoolean),
                                     AsReal(a), AsReal(b));
        return MakeBoolConst(static_cast<std::int32_t>(holds->ivalue));
    }
    if (numeric && (IsUInt64(a) || IsUInt64(b))) {
        // By value: a UInt64 above Int64's range is greater than every Int64.
        static constexpr bool kHolds[6][3] = {{false, true, false}, {true, false, true},  {true, false, false},
                                              {true, true, false},  {false, false, true}, {false, true, true}};
        return MakeBoolConst(kHolds[ComparisonIndex(op)][ExactOrder(ExactOf(a), ExactOf(b)) + 1]);
    }
    if (IsOrdinal(a) && IsOrdinal(b)) {
        if (!numeric && !CompTypes(a->type, b->type)) return ErrorConst();
        Node* holds = FoldedOperator(static_cast<std::uint8_t>(94 + ComparisonIndex(op)), StdType(kStdBoolean),
                                     AsInt64(a), AsInt64(b));
        return MakeBoolConst(static_cast<std::int32_t>(holds->ivalue));
    }
    Error(kMsgConstExpected);
    return ErrorConst();
}

// Relational operators, all of one precedence below the adding ones; where a subrange's high bound
// stands, "=" ends the expression (the initial value follows it).
Node* Relation(Node* first, bool equality) {
    Node* n = Simple(first);
    while (IsRelational(token.code, equality)) {
        TokenCode op = token.code;
        const char* opStart = token.start;
        Scan();
        // The scanner gives ">" and "=" apart (for generic argument lists); written together they are ">=".
        if (op == tGreater && token.code == tEqual && token.start == opStart + 1) {
            op = tGreaterEqual;
            Scan();
        }
        n = Compare(op, n, Simple(nullptr));
    }
    return n;
}

Node* Expression() {
    NestingLevel level;
    return Relation(nullptr, true);
}

Node* ConvertTo(Node* n, TypeRecord* type) {
    if (n->type == errorType || !type || type == errorType) return n;
    if (IsIntegerForm(type) && IsIntegerForm(n->type)) return MakeOrdinalConst(type, GetInt64Value(n));
    if (type->form == kFormReal && (IsReal(n) || IsIntegerForm(n->type))) return RealConst(RealOf(n));
    if (type->form == kFormSet) {
        if (IsSet(n) && CompTypesNoError(type, n->type)) return CastSetConst(n, type);
        CompTypeError(type, n->type);
        return ErrorConst();
    }
    if (type->form == n->type->form && (typeDesc[type->form] & kTdOrdinal)) return n;
    // A character constant becomes a character of the other width through the code page.
    if (type->form == kFormWideChar && n->type->form == kFormAnsiChar) {
        std::u16string text;
        ConstantText(n, &text);
        return MakeConst(type, text.empty() ? 0 : text[0]);
    }
    if (type->form == kFormAnsiChar && n->type->form == kFormWideChar) {
        auto c = static_cast<char16_t>(n->ivalue);
        AnsiStringVal* bytes = ToAnsiString(&c, 1, 0);
        if (bytes->length == 1 && IsNarrowableString(&c, 1, 0))
            return MakeConst(type, static_cast<std::uint8_t>(bytes->text[0]));
    }
    if (CompTypesNoError(type, n->type)) return n;
    CompTypeError(type, n->type);
    return ErrorConst();
}

}  // namespace

bool IsIntegerForm(const TypeRecord* type) { return type && (type->form == kFormInteger || type->form == kFormInt64); }

TypeRecord* IntegerTypeOfValue(std::int64_t value) {
    if (value >= INT32_MIN && value <= INT32_MAX) return StdType(kStdInteger);
    if (value >= 0 && value <= UINT32_MAX) return StdType(kStdCardinal);
    return StdType(kStdInt64);
}

Node* MakeOrdinalConst(TypeRecord* type, std::int64_t value) {
    if (type->form == kFormInt64) return MakeLongConst(type, value);
    return MakeIntConst(type, static_cast<std::int32_t>(value));
}

std::int64_t GetInt64Value(const Node* constant) {
    const TypeRecord* t = constant->type;
    if (!t) return 0;
    // A constant widened from 0 holds no cell.
    if (t->form == kFormInt64) return constant->value ? *static_cast<const std::int64_t*>(constant->value) : 0;
    auto slot = static_cast<std::uint32_t>(constant->ivalue);
    if ((typeDesc[t->form] & kTdOrdinal) && t->ord.low >= 0) return slot;
    return static_cast<std::int32_t>(slot);
}

Node* ConstExpr() { return Expression(); }

// At the insight point before or after the value, code insight asks for a constant of the type.
Node* ConstExprOfType(TypeRecord* type) {
    ConstInsightContext insight(type);
    Node* n = Expression();
    insight.AtPoint();
    return ConvertTo(n, type);
}

Node* ConstExprWithSym(Symbol* sym) {
    Node* first = FromSymbol(sym);
    Node* n = Relation(Term(first), true);
    if (!(n->valueFlags & kValConstant) && n->type != errorType) {
        Error(kMsgConstExpected);
        return MakeConst(errorType, 0);
    }
    return n;
}

Node* HighBoundExprOfType(TypeRecord* type) {
    ConstInsightContext insight(type);
    Node* n = Relation(nullptr, false);
    insight.AtPoint();
    return ConvertTo(n, type);
}

Node* ConstOfConstSymbol(Symbol* constant) { return ConstOfSymbol(constant); }

SectionConstantEntries sectionConstants = {};

namespace {

// A value whose reading reported an error is declared with none (the error type), as this folder
// declares it: a value folded on after an overflow would be a wrapped one.
template <typename Read>
Node* SectionConstant(Read read) {
    std::int32_t errorsBefore = errCnt;
    Node* value = read();
    return errCnt != errorsBefore && value->type != errorType ? ErrorConst() : value;
}

}  // namespace

Node* SectionConstExpr() {
    if (!sectionConstants.constExpr) return ConstExpr();
    return SectionConstant([] { return sectionConstants.constExpr(); });
}

Node* SectionConstExprOfType(TypeRecord* type) {
    if (!sectionConstants.constExprOfType) return ConstExprOfType(type);
    return SectionConstant([type] { return sectionConstants.constExprOfType(type); });
}

Node* SectionConstExprWithSym(Symbol* sym) {
    if (!sectionConstants.constExprWithSym) return ConstExprWithSym(sym);
    return SectionConstant([sym] { return sectionConstants.constExprWithSym(sym); });
}
