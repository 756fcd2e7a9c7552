// Constant expressions inside directives: a small constant folder over the scanner's tokens that
// stands in for the expression analyser's, and the $IF and integer evaluations built on it.

#include "directive_expressions.h"

#include <cstdint>

#include "conditional_symbols.h"
#include "diagnostics.h"
#include "name_hash.h"
#include "nesting_depth.h"
#include "scanner.h"
#include "directive_messages.h"
#include "lookup_services.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "type_records.h"
#include "message_ids.h"

DirectiveValue (*directiveConstExpr)() = DirectiveConstExprStandIn;

namespace {

constexpr std::uint8_t kConstant = 0x4;

DirectiveValue NoValue() { return {kDirValueError, 0, 0}; }
DirectiveValue Bool(bool b) { return {kDirValueBoolean, kConstant, b ? 1 : 0}; }
DirectiveValue Int(std::int64_t v) { return {kDirValueInteger, kConstant, v}; }

bool IsWord(const char* word) { return token.code == tIdent && NameCmp(token.text, word) == 0; }

// A result beyond 64 signed bits is reported (not in skipped text) and not folded: wrapped, it
// would choose another branch; the smallest value divided by -1 would trap.
DirectiveValue Overflow() {
    if (!ScannerSkipping()) Error(kMsgConstOverflow);
    return NoValue();
}

DirectiveValue Checked(bool overflow, std::int64_t v) { return overflow ? Overflow() : Int(v); }

DirectiveValue Expression();

// Whether the expression being read has reported a value that is not constant: once per
// expression is enough.
bool dirNotConstantReported = false;

// A declared name that is no constant (a variable, a type, a routine) is reported, not in skipped
// text; the condition then takes the false branch. A constant whose own value failed has been
// reported where it was declared.
DirectiveValue NotConstant(const Symbol* sym) {
    if (sym->type != errorType && !dirNotConstantReported && !ScannerSkipping()) {
        Error(kMsgConstExpected);
        dirNotConstantReported = true;
    }
    return NoValue();
}

// A constant symbol's value; anything else cannot be used in a directive.
DirectiveValue NamedConstant() {
    Symbol* sym = TrySymLookupEx(token.hash, token.text, nullptr);
    Scan();
    if (!sym || sym == &errorSymbol) return NoValue();
    if (sym->kind != kSymConst || !sym->type) return NotConstant(sym);
    switch (sym->type->form) {
        case kFormBoolean: return Bool(sym->value != 0);
        case kFormInteger:
        case kFormEnum: return Int(static_cast<std::int64_t>(sym->value));
        case kFormInt64: {
            // A 64-bit constant's value is held in a cell; a UInt64 above Int64's range does not fit.
            std::int64_t v = sym->value ? *reinterpret_cast<const std::int64_t*>(sym->value) : 0;
            bool beyond =
                v < 0 && (sym->type->ord.rangeMask & kRangeUInt64) && !(sym->type->ord.rangeMask & kRangeInt64);
            return beyond ? Overflow() : Int(v);
        }
        default: return {kDirValueOther, kConstant, 0};
    }
}

// Defined(name) and Declared(name): the name in parentheses, read as written.
DirectiveValue NameTest(bool declared) {
    Scan();
    if (token.code != tLParen) return NoValue();
    Scan();
    if (token.code != tIdent) return NoValue();
    bool result;
    if (declared) {
        Symbol* sym = TrySymLookupEx(token.hash, token.text, nullptr);
        result = sym && sym != &errorSymbol;
    } else {
        result = DefinedCondSymbol(token.text) != 0;
    }
    Scan();
    if (token.code != tRParen) return NoValue();
    Scan();
    return Bool(result);
}

DirectiveValue SetConstructor() {
    std::int64_t bits = 0;
    Scan();
    bool ok = true;
    while (token.code != tRBracket) {
        DirectiveValue low = Expression();
        DirectiveValue high = low;
        if (token.code == tDotDot) {
            Scan();
            high = Expression();
        }
        if ((low.kind != kDirValueInteger && low.kind != kDirValueBoolean) || low.kind != high.kind || low.value < 0 ||
            high.value > 63)
            ok = false;
        else
            for (std::int64_t v = low.value; v <= high.value; ++v) bits |= std::int64_t{1} << v;
        if (token.code != tComma) break;
        Scan();
    }
    if (token.code != tRBracket) return NoValue();
    Scan();
    return ok ? DirectiveValue{kDirValueSet, kConstant, bits} : NoValue();
}

DirectiveValue Factor() {
    switch (token.code) {
        case tNumber: {
            std::int64_t v = token.value;
            Scan();
            return Int(v);
        }
        case tNumber64: {
            auto v = static_cast<std::int64_t>(token.int64Value);
            Scan();
            return v < 0 ? Overflow() : Int(v);
        }
        case tString: Scan(); return {kDirValueString, kConstant, 0};
        case tNot: {
            NestingLevel level;
            Scan();
            DirectiveValue v = Factor();
            if (v.kind == kDirValueBoolean) return Bool(v.value == 0);
            if (v.kind == kDirValueInteger) return Int(~v.value);
            return NoValue();
        }
        case tLParen: {
            Scan();
            DirectiveValue v = Expression();
            if (token.code != tRParen) return NoValue();
            Scan();
            return v;
        }
        case tLBracket: return SetConstructor();
        case tIdent:
            // An illegal character read quietly (the comment's end) is no operand.
            if (!idChar[static_cast<unsigned char>(token.text[0])]) return NoValue();
            if (IsWord("TRUE") || IsWord("FALSE")) {
                bool b = IsWord("TRUE");
                Scan();
                return Bool(b);
            }
            // Defined and Declared exist only in conditional expressions.
            if (scannerState.scanMode & kScanCondExpr) {
                if (IsWord("DEFINED")) return NameTest(false);
                if (IsWord("DECLARED")) return NameTest(true);
            }
            return NamedConstant();
        default: return NoValue();
    }
}

DirectiveValue Binary(TokenCode op, DirectiveValue a, DirectiveValue b) {
    if (a.kind == kDirValueError || b.kind == kDirValueError) return NoValue();
    if (a.kind == kDirValueBoolean && b.kind == kDirValueBoolean) {
        bool x = a.value != 0, y = b.value != 0;
        switch (op) {
            case tAnd: return Bool(x && y);
            case tOr: return Bool(x || y);
            case tXor: return Bool(x != y);
            default: break;
        }
    }
    if (a.kind != kDirValueInteger || b.kind != kDirValueInteger) return {kDirValueOther, kConstant, 0};
    std::int64_t x = a.value, y = b.value, r = 0;
    bool overflow = false;
    switch (op) {
        case tPlus: overflow = __builtin_add_overflow(x, y, &r); return Checked(overflow, r);
        case tMinus: overflow = __builtin_sub_overflow(x, y, &r); return Checked(overflow, r);
        case tStar: overflow = __builtin_mul_overflow(x, y, &r); return Checked(overflow, r);
        case tDiv:
            if (y == 0) return NoValue();
            return y == -1 ? Checked(x == INT64_MIN, x == INT64_MIN ? 0 : -x) : Int(x / y);
        case tMod:
            if (y == 0) return NoValue();
            return y == -1 ? Int(0) : Int(x % y);
        case tAnd: return Int(x & y);
        case tOr: return Int(x | y);
        case tXor: return Int(x ^ y);
        case tShl: return Int(y >= 0 && y < 64 ? static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << y) : 0);
        case tShr: return Int(y >= 0 && y < 64 ? static_cast<std::int64_t>(static_cast<std::uint64_t>(x) >> y) : 0);
        default: return NoValue();
    }
}

DirectiveValue Term(const DirectiveValue* first = nullptr) {
    DirectiveValue v = first ? *first : Factor();
    for (;;) {
        TokenCode op = token.code;
        if (op != tStar && op != tDiv && op != tMod && op != tAnd && op != tShl && op != tShr) return v;
        // *) ends the directive's comment; it is no product.
        if (op == tStar && *scannerState.cur == ')') return v;
        Scan();
        v = Binary(op, v, Factor());
    }
}

DirectiveValue Simple() {
    bool negate = false;
    if (token.code == tPlus || token.code == tMinus) {
        negate = token.code == tMinus;
        Scan();
    }
    DirectiveValue v;
    if (negate && token.code == tNumber64 && token.int64Value == std::uint64_t{1} << 63) {
        // 2^63 has a negative: the smallest Int64.
        Scan();
        DirectiveValue smallest = Int(INT64_MIN);
        v = Term(&smallest);
    } else {
        v = Term();
        if (negate)
            v = v.kind == kDirValueInteger ? Checked(v.value == INT64_MIN, v.value == INT64_MIN ? 0 : -v.value)
                                           : NoValue();
    }
    for (;;) {
        TokenCode op = token.code;
        if (op != tPlus && op != tMinus && op != tOr && op != tXor) return v;
        Scan();
        v = Binary(op, v, Term());
    }
}

DirectiveValue Expression() {
    NestingLevel level;
    DirectiveValue a = Simple();
    TokenCode op = token.code;
    if (op == tIn) {
        Scan();
        DirectiveValue set = Simple();
        if (a.kind != kDirValueInteger || set.kind != kDirValueSet) return NoValue();
        return Bool(a.value >= 0 && a.value < 64 && ((set.value >> a.value) & 1) != 0);
    }
    if (op != tEqual && op != tNotEqual && op != tLess && op != tLessEqual && op != tGreater) return a;
    const char* opStart = token.start;
    Scan();
    // The scanner gives > and = separately; written together they are >=.
    if (op == tGreater && token.code == tEqual && token.start == opStart + 1) {
        op = tGreaterEqual;
        Scan();
    }
    DirectiveValue b = Simple();
    if (a.kind == kDirValueError || b.kind == kDirValueError) return NoValue();
    bool comparable = a.kind == b.kind && (a.kind == kDirValueInteger || a.kind == kDirValueBoolean ||
                                           (a.kind == kDirValueSet && (op == tEqual || op == tNotEqual)));
    if (!comparable) return NoValue();
    std::int64_t x = a.value, y = b.value;
    switch (op) {
        case tEqual: return Bool(x == y);
        case tNotEqual: return Bool(x != y);
        case tLess: return Bool(x < y);
        case tLessEqual: return Bool(x <= y);
        case tGreater: return Bool(x > y);
        default: return Bool(x >= y);
    }
}

// While a directive's expression is read, lookups know it: in a conditional expression names
// not found fall back to System's and never count as undeclared.
class ConditionalLookups {
public:
    ConditionalLookups() : saved_(lookupServices) {
        lookupServices.inConditionalExpression = [] { return (scannerState.scanMode & kScanCondExpr) ? 1 : 0; };
        lookupServices.tokenText = [] { return static_cast<const char*>(token.text); };
    }
    ~ConditionalLookups() {
        lookupServices.inConditionalExpression = saved_.inConditionalExpression;
        lookupServices.tokenText = saved_.tokenText;
    }
    ConditionalLookups(const ConditionalLookups&) = delete;
    ConditionalLookups& operator=(const ConditionalLookups&) = delete;

private:
    LookupServices saved_;
};

}  // namespace

DirectiveValue DirectiveConstExprStandIn() { return Expression(); }

DirectiveValue EvalDirectiveExpr(char* p, std::uint8_t scanMode) {
    scannerState.cur = p;
    std::uint8_t mode = scannerState.scanMode;
    scannerState.scanMode = scanMode;
    ConditionalLookups lookups;
    dirNotConstantReported = false;
    Scan();
    DirectiveValue v = directiveConstExpr();
    // Back onto the character that ended the expression, so the comment's end is found there.
    if (token.code != tEndOfFile) --scannerState.cur;
    scannerState.scanMode = mode;
    return v;
}

int EvalCondExpr(char* p) {
    DirectiveValue v = EvalDirectiveExpr(p, kScanQuiet | kScanCondExpr);
    if (v.kind != kDirValueBoolean && v.kind != kDirValueError && !ScannerSkipping()) Error(kMsgMustBeBoolean);
    return v.kind == kDirValueBoolean && (v.flags & 0x5) && v.value != 0 ? 1 : 0;
}

std::int64_t EvalIntExpr(char* p) {
    DirectiveValue v = EvalDirectiveExpr(p, kScanQuiet);
    if (v.kind != kDirValueInteger && v.kind != kDirValueError) Error(kMsgMustBeInteger);
    return v.kind == kDirValueInteger && (v.flags & 0x5) ? v.value : 0;
}
