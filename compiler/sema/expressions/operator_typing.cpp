// Operator typing: integers through the common-type tables of their range masks, Booleans with
// short-circuit folding, characters, reals by kind and scale (Currency as scaled Comp), sets,
// pointers, classes and interfaces in equality, in, is and as, and the unary operators.

#include "operator_typing.h"

#include <cstring>

#include "constant_expressions.h"
#include "constant_folding.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "list_literals.h"
#include "message_ids.h"
#include "options.h"
#include "real_types.h"
#include "set_constructors.h"
#include "symbol.h"
#include "system_imports.h"
#include "name_hash.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

constexpr std::int32_t kMsgDivisionByZero = ErrId(180);  // E2098
constexpr int kWarnComparingSignedUnsigned = 23;
constexpr int kWarnCombiningSignedUnsigned = 24;
constexpr int kWarnWideCharInSet = 50;

TypeRecord* OtType(Node* n) { return NodeTypeOf(n); }

// A missing type reads as untyped. Unlike OtBaseForm, an instance of a generic keeps the form
// kFormInstantiated here.
std::uint8_t OtForm(Node* n) {
    TypeRecord* t = OtType(n);
    return t ? t->form : static_cast<std::uint8_t>(kFormUntyped);
}

// The form an operator of equality or a unary operator sees: an instance by its generic base.
std::uint8_t OtBaseForm(Node* n) {
    TypeRecord* t = OtType(n);
    if (t && t->form == kFormInstantiated) t = HookInstantiate(t);
    return t ? t->form : static_cast<std::uint8_t>(kFormUntyped);
}

bool OtIntForm(std::uint8_t f) { return f == kFormInteger || f == kFormInt64; }
bool OtOverloadable(std::uint8_t f) { return typeDesc[f] & kTdStructured; }
bool OtIsComp(const TypeRecord* t) { return t && t->form == kFormReal && t->real.subtype == kRealComp; }
// Types that are not real have scale 0, so callers can ask for a scale without testing the form.
std::int16_t OtScale(const TypeRecord* t) { return t && t->form == kFormReal ? t->real.scale : 0; }
bool OtConst(Node* n) { return IsConstantNode(n); }

// Reads the ordinal part of the type record without a test, so the operand's form must be known to
// be ordinal.
std::uint16_t OtMask(Node* n) { return OtType(n)->ord.rangeMask; }

int OtComparisonIndex(TokenCode op) { return ComparisonKindIndex(op); }

// The operator that holds once the operands are swapped: 5 < x is x > 5. Equality and inequality
// are their own mirror.
TokenCode OtMirror(TokenCode op) {
    switch (op) {
        case tLess: return tGreater;
        case tLessEqual: return tGreaterEqual;
        case tGreater: return tLess;
        case tGreaterEqual: return tLessEqual;
        default: return op;
    }
}

// The 32-bit integer kind of a binary operator token (0: none).
std::uint8_t OtIntKind(TokenCode op) {
    switch (op) {
        case tPlus: return 42;
        case tMinus: return 43;
        case tStar: return 44;
        case tDiv: return 45;
        case tMod: return 46;
        case tAnd: return 47;
        case tOr: return 48;
        case tXor: return 49;
        case tShl: return 50;
        case tShr: return 51;
        default: {
            // Comparisons take six consecutive kinds, from 114 for = to 119 for >=. The operator /
            // has no integer kind and gives 0.
            int c = OtComparisonIndex(op);
            return c < 0 ? 0 : static_cast<std::uint8_t>(114 + c);
        }
    }
}

// The 64-bit kinds lie 28 above the 32-bit ones, so + goes from 42 to 70 and shr from 51 to 79.
// Comparisons do not follow that offset and run from 94 to 99.
std::uint8_t OtInt64Kind(TokenCode op) {
    int c = OtComparisonIndex(op);
    if (c >= 0) return static_cast<std::uint8_t>(94 + c);
    return static_cast<std::uint8_t>(OtIntKind(op) + 28);
}

bool OtArith(TokenCode op) { return op == tPlus || op == tMinus || op == tStar || op == tDiv || op == tMod; }

// Carries a kind, a type and converted operands with no node yet, whereas OtFinished carries a
// complete node and nothing else. The first field tells the two results apart.
OperatorTyping OtNode(std::uint8_t kind, TypeRecord* type, Node* left, Node* right) {
    return {nullptr, kind, type, left, right};
}
OperatorTyping OtFinished(Node* n) { return {n, 0, nullptr, nullptr, nullptr}; }

// Only the width matters: an operand of the right size is left alone even if its signedness
// differs.
Node* OtCastToSize(Node* n, TypeRecord* t) { return OtType(n)->size != t->size ? Cast(n, t) : n; }

// Reports a constant zero divisor and still returns the operand, so typing carries on.
Node* OtZeroDivisor(Node* right) {
    std::int64_t v = 0;
    if (OrdinalConstantValue(right, &v) && v == 0) Error(kMsgDivisionByZero);
    return right;
}

// The end of the line for pairings the built-in rules do not cover. An installed hook decides
// alone; without one, an operand of the error type gives a silent error node and other operands go
// to MakeErr.
OperatorTyping OtFallback(TokenCode op, Node* left, Node* right) {
    std::uint8_t kind = OtIntKind(op);
    // OtIntKind has no entry for /, so its real division kind is supplied here.
    if (op == tSlash) kind = 103;
    if (exprParserHooks.handleOp) return OtFinished(exprParserHooks.handleOp(kind, left, right));
    if (OtType(left) == errorType || OtType(right) == errorType) return OtFinished(ErrorNode());
    return OtFinished(MakeErr());
}

// Intersects the range masks of both operands, looks up a common type for the result and brings
// the operands to its size. Both operands must have an integer form, and / must not arrive here,
// since it yields a real.
OperatorTyping OtIntegers(TokenCode op, Node* left, Node* right) {
    std::uint8_t lf = OtForm(left), rf = OtForm(right);
    // A constant is judged against the variable's own type, before either is widened.
    TypeRecord* leftType = OtType(left);
    TypeRecord* rightType = OtType(right);
    bool bothInteger = lf == kFormInteger && rf == kFormInteger;
    std::uint16_t mask = OtMask(left) & OtMask(right);
    // A shift takes its type from the left operand alone, as the right one is only a count; a
    // 64-bit count is cut to Integer.
    if (op == tShl || op == tShr) {
        if (rf == kFormInt64) right = Cast(right, StdType(kStdInteger));
        TypeRecord* t = StdType(commonArithTypeTab[OtMask(left)]);
        return OtNode(lf == kFormInt64 ? OtInt64Kind(op) : OtIntKind(op), t, OtCastToSize(left, t), right);
    }
    bool arith = OtArith(op);
    TypeRecord* t = StdType(arith ? commonArithTypeTab[mask] : commonRelopTypeTab[mask]);
    bool wide;
    // Two operands of the 32-bit form have only a 64-bit type in common, as when signed and
    // unsigned values meet. Arithmetic then moves to 64 bits with a warning.
    if (bothInteger && t->form == kFormInt64) {
        // An and of a sign-extended and a zero-extended value has an empty upper half, so 32 bits
        // are enough: -1 and $F0000000 is $F0000000 at either width.
        if (op == tAnd) {
            t = StdType(kStdCardinal);
            wide = false;
        } else {
            wide = true;
            if (arith) Warn(kWarnCombiningSignedUnsigned);
        }
    } else {
        wide = lf == kFormInt64 || rf == kFormInt64;
        if (arith && t == StdType(kStdUInt64NoMask)) t = CheckIntMaxCore(t, OtType(left), OtType(right));
        // With a UInt64 operand and an empty mask on the looked-up type, the result of and is
        // typed as UInt64.
        if (op == tAnd && t->ord.rangeMask == 0 && ((OtMask(left) | OtMask(right)) & kRangeUInt64))
            t = StdType(kStdUInt64);
    }
    std::uint8_t kind = wide ? OtInt64Kind(op) : OtIntKind(op);
    if (op == tOr || op == tXor || OtComparisonIndex(op) >= 0) {
        // Or, xor and comparisons look at the left operand first. If it already has the target
        // size, only the right one may need a cast.
        if (OtType(left)->size == t->size) {
            right = OtCastToSize(right, t);
        } else {
            left = Cast(left, t);
            // Here neither operand has the target size, so both are cast, and a pair of 32-bit
            // forms gets the signed/unsigned warning. Or and xor get it only here, because the
            // earlier warning is limited to arithmetic.
            if (OtType(right)->size != t->size) {
                right = Cast(right, t);
                if (bothInteger)
                    Warn(OtComparisonIndex(op) >= 0 ? kWarnComparingSignedUnsigned : kWarnCombiningSignedUnsigned);
            }
        }
    } else {
        left = OtCastToSize(left, t);
        right = OtCastToSize(right, t);
    }
    // The difference of two non-negative values may be negative, as in 3 - 5 = -2, so the result
    // type must be signed.
    if (op == tMinus && bothInteger && t == StdType(kStdPosInteger)) t = StdType(kStdInteger);
    if (op == tDiv || op == tMod) OtZeroDivisor(right);
    if (OtComparisonIndex(op) >= 0) {
        // The hook sees the type the variable had before widening, because a constant out of a
        // small type's range would look harmless against the wider one. With the constant on the
        // left the operator is mirrored, so the hook can read it as variable first.
        if (exprParserHooks.checkConstCompare) {
            if (OtConst(right)) exprParserHooks.checkConstCompare(op, leftType, right);
            if (OtConst(left)) exprParserHooks.checkConstCompare(OtMirror(op), rightType, left);
        }
        // Boolean replaces the common type only now, after that type has served to convert the
        // operands.
        t = StdType(kStdBoolean);
    }
    return OtNode(kind, t, left, right);
}

// Each operand of a Boolean form wider than Boolean becomes a Boolean.
Node* OtAsBoolean(Node* n) { return (OtMask(n) & 1) ? n : Cast(n, StdType(kStdBoolean)); }

// Switch B chooses between short-circuit and complete evaluation of and and or. Xor and
// comparisons take the complete path whatever the switch says.
OperatorTyping OtBooleans(TokenCode op, Node* left, Node* right, bool variantRight) {
    bool complete = compOptions.switches['B' - 'A'] != 0;
    if ((op == tAnd || op == tOr) && !complete) {
        std::int64_t leftValue = 0;
        // A constant left operand settles the result: False and x is False, True and x is x, True
        // or x is True, False or x is x. This comes before the variant test, so True and v gives
        // the variant v itself.
        if (OrdinalConstantValue(left, &leftValue)) {
            bool leftTrue = leftValue != 0;
            if (op == tAnd) return OtFinished(leftTrue ? right : left);
            return OtFinished(leftTrue ? left : right);
        }
        if (variantRight) return OtFallback(op, left, right);
        // The short-circuit kinds take the operands as they are, so wider Boolean forms are not
        // cast here as they are on the complete path.
        return OtNode(op == tAnd ? 111 : 112, StdType(kStdBoolean), left, right);
    }
    if (variantRight) return OtFallback(op, left, right);
    left = OtAsBoolean(left);
    right = OtAsBoolean(right);
    return OtNode(OtIntKind(op), StdType(kStdBoolean), left, right);
}

bool OtNarrowableConst(Node* n) {
    std::int64_t v = 0;
    if (!OrdinalConstantValue(n, &v)) return false;
    auto code = static_cast<char16_t>(v);
    // Codes up to $7F qualify at once; for higher ones IsNarrowableChar decides.
    return code <= 0x7F || IsNarrowableChar(code);
}

// Compares characters with the integer comparison kinds, so both sides must first have one width.
// Operands of the same form pass straight through.
OperatorTyping OtCharacters(TokenCode op, Node* left, Node* right) {
    std::uint8_t lf = OtForm(left), rf = OtForm(right);
    std::uint8_t kind = OtIntKind(op);
    TypeRecord* boolean = StdType(kStdBoolean);
    if (lf == kFormAnsiChar && rf == kFormWideChar) {
        // The constant side is the one converted. An AnsiChar constant is widened first of all, so
        // with two constants nothing is narrowed; a wide constant is narrowed only if its code
        // allows it. Two variables of different width are an error, yet a Boolean node still
        // results.
        if (OtConst(left))
            left = Cast(left, StdType(kStdWideChar));
        else if (OtNarrowableConst(right))
            right = Cast(right, StdType(kStdAnsiChar));
        else
            Error(kMsgNotApplicable);
    } else if (lf == kFormWideChar && rf == kFormAnsiChar) {
        if (OtConst(right))
            right = Cast(right, StdType(kStdWideChar));
        else if (OtNarrowableConst(left))
            left = Cast(left, StdType(kStdAnsiChar));
        else
            Error(kMsgNotApplicable);
    }
    return OtNode(kind, boolean, left, right);
}

// ---- reals ----------------------------------------------------------------------------------

Node* OtNormalizedConst(Node* n) { return OtConst(n) && OtScale(OtType(n)) != 0 ? NormalizeRealConstScale(n) : n; }

// Computes a * b / c in one step through the hook. Without the hook it becomes a real
// multiplication (102) under a real division (103), where d plays no part.
Node* OtMulDivComp(TypeRecord* type, Node* a, Node* b, Node* c, Node* d) {
    if (exprParserHooks.makeIntrinsicMulDivComp) return exprParserHooks.makeIntrinsicMulDivComp(type, a, b, c, d);
    return BuildOperatorNode(103, type, BuildOperatorNode(102, type, a, b), c);
}

// 10000 to the power, a constant of the Comp type of that scale.
Node* OtScaleFactor(std::int16_t power) {
    long double factor = 1;
    for (std::int16_t i = 0; i < power; ++i) factor *= 10000.0L;
    // Ten bytes are copied, the size of an 80-bit extended value, and the other six stay zero. A
    // power of 2 stores 100000000.
    std::uint8_t bytes[16] = {};
    std::memcpy(bytes, &factor, 10);
    return MakeRealConst(MakeCompType(power), bytes);
}

Node* OtCompDivCall(TypeRecord* type, Node* left, Node* right) {
    Symbol* routine = ImportFromSystem(HashName("@CompDiv"), "@CompDiv");
    // The call node is made with MakeOp rather than BuildOperatorNode, so constant operands are
    // not folded here.
    Node* call = MakeOp(kNodeCall, type, SymNode(routine), MakeArgList2(left, right));
    return call;
}

bool OtScaledIntegerRule(Node* real) {
    TypeRecord* t = OtType(real);
    // By the second test the scale is known to be 0, so under excess precision it holds for every
    // type except a plain Comp.
    return OtScale(t) != 0 || (RealExcessPrecision() && !(OtIsComp(t) && OtScale(t) == 0));
}

// Types operators with a real operand, and / between integers. A value of scale s is held
// multiplied by 10000 to the s, so products add scales and quotients subtract them. Sums and
// comparisons need a common type instead. Scaled Comps under excess precision take separate paths
// that rescale the result or call @CompDiv.
OperatorTyping OtReals(TokenCode op, Node* left, Node* right) {
    std::uint8_t lf = OtForm(left), rf = OtForm(right);
    TypeRecord* lt = OtType(left);
    TypeRecord* rt = OtType(right);
    int cmp = OtComparisonIndex(op);
    if (op == tPlus || op == tMinus || cmp >= 0) {
        TypeRecord* t = CommonRealType(left, right);
        left = CastReal(left, t);
        right = CastReal(right, t);
        // Real comparisons run from kind 120 to 125 and yield Boolean; the common type only serves
        // the operands.
        if (cmp >= 0) return OtNode(static_cast<std::uint8_t>(120 + cmp), StdType(kStdBoolean), left, right);
        return OtNode(op == tPlus ? 100 : 101, t, left, right);
    }
    // Of the remaining operators only * and / exist for reals; div, mod, shifts and the bitwise
    // ones go to the fallback.
    if (op != tStar && op != tSlash) return OtFallback(op, left, right);
    bool li = OtIntForm(lf), ri = OtIntForm(rf);
    if (op == tSlash && li && ri) {
        // The quotient of two integers is a real, 7 / 2 being 3.5, so both are converted before
        // dividing.
        TypeRecord* t = RealExtendedCompatibility() ? MakeRealType(0) : StdType(kStdExtended);
        return OtNode(103, t, Cast(left, t), Cast(right, t));
    }
    if (li || ri) {
        // A reference to whichever operand is the real one, so that normalizing it below also
        // updates left or right.
        Node*& real = li ? right : left;
        TypeRecord* realType = OtType(real);
        // An unscaled Comp divided by an integer under excess precision goes through @CompDiv,
        // which gets the integer as a Comp of scale 0.
        if (op == tSlash && !li && RealExcessPrecision() && OtIsComp(realType) && OtScale(realType) == 0) {
            TypeRecord* t = MakeRealType(OtScale(realType));
            return OtFinished(OtCompDivCall(t, left, Cast(right, MakeCompType(0))));
        }
        if (op == tStar || !li) {
            // An integer factor or divisor leaves the scale alone: 2.5 at scale 1 is held as
            // 25000, and times 3 gives 75000, which is 7.5 at scale 1. The type is read again
            // because normalizing may have changed it.
            real = OtNormalizedConst(real);
            realType = OtType(real);
            TypeRecord* t = OtScaledIntegerRule(real) ? MakeRealType(OtScale(realType)) : realType;
            return OtNode(op == tStar ? 102 : 103, t, Cast(left, t), Cast(right, t));
        }
        // An integer divided by a real.
        if (!RealExcessPrecision() || !OtIsComp(rt) || OtScale(rt) < 1) {
            right = OtNormalizedConst(right);
            rt = OtType(right);
            // Dividing by a scaled value negates the scale. For 6 / 2 with the divisor at scale 1,
            // 6 / 20000 is 0.0003, and scale -1 reads that as 3.
            auto s = static_cast<std::int16_t>(-OtScale(rt));
            TypeRecord* t = (RealExcessPrecision() && !(OtIsComp(rt) && OtScale(rt) == 0)) || OtScale(rt) != 0
                                ? MakeRealType(s)
                                : MakeMulDivRealType(left, right, s);
            return OtNode(103, t, Cast(left, t), Cast(right, t));
        }
        // One power more than the divisor's scale leaves a quotient at Currency's scale. For 6 / 2
        // with the divisor at scale 1: 6 * 10000 * 10000 / 20000 = 30000, which is 3 as Currency.
        auto power = static_cast<std::int16_t>(OtScale(rt) + 1);
        return OtFinished(
            OtMulDivComp(StdType(kStdCurrency), Cast(left, MakeCompType(0)), OtScaleFactor(power), right, nullptr));
    }
    // Two reals.
    bool lc = OtIsComp(lt), rc = OtIsComp(rt);
    // True for an operand that is neither a Comp nor a scaled constant; one such operand is enough
    // for ordinary real arithmetic.
    auto plainNonComp = [](Node* n) { return !OtIsComp(OtType(n)) && (!OtConst(n) || OtScale(OtType(n)) == 0); };
    bool bothScaledConsts = OtConst(left) && OtConst(right) && OtScale(lt) > 0 && OtScale(rt) > 0;
    // What fails this test has excess precision, at least one Comp, and a partner that is a Comp
    // or a scaled constant. Two constants still count as ordinary for /, and for * if both have a
    // positive scale.
    bool ordinary = !RealExcessPrecision() || (!lc && !rc) || plainNonComp(left) || plainNonComp(right) ||
                    (op == tStar ? bothScaledConsts : OtConst(left) && OtConst(right));
    if (ordinary) {
        // Equal scales cancel in a quotient, so constants can stay scaled: 60000 / 20000 is 3 at
        // scale 0. In other cases scaled constants are normalized first and both types read again.
        if (op == tStar || OtScale(lt) != OtScale(rt)) {
            left = OtNormalizedConst(left);
            right = OtNormalizedConst(right);
            lt = OtType(left);
            rt = OtType(right);
        }
        // Two factors of scale 1 give scale 2: 20000 * 30000 is 600000000, which stands for 6.
        auto s = static_cast<std::int16_t>(op == tStar ? OtScale(lt) + OtScale(rt) : OtScale(lt) - OtScale(rt));
        bool bothPlainComps = OtIsComp(lt) && OtIsComp(rt) && OtScale(lt) == 0 && OtScale(rt) == 0;
        TypeRecord* t = RealExcessPrecision() && !bothPlainComps ? MakeRealType(s) : MakeMulDivRealType(left, right, s);
        return OtNode(op == tStar ? 102 : 103, t, Cast(left, t), Cast(right, t));
    }
    // Fixed-point arithmetic on scaled Comps.
    if (!lc) left = CastReal(left, MakeCompType(OtScale(lt)));
    // Only a scaled constant can still be something other than a Comp here; it becomes a Comp of
    // its own scale, so that both sides are Comps below.
    if (!rc) right = CastReal(right, MakeCompType(OtScale(rt)));
    lt = OtType(left);
    rt = OtType(right);
    std::int16_t ls = OtScale(lt), rs = OtScale(rt);
    // The scales are settled in the result type alone, so neither operand is rescaled before the
    // division.
    if (op == tSlash) return OtFinished(OtCompDivCall(MakeRealType(static_cast<std::int16_t>(ls - rs)), left, right));
    // With one scale below 1 the sum of the scales is a usable result scale, and no factor has to
    // be divided out.
    if (ls < 1 || rs < 1) {
        TypeRecord* t = MakeRealTypeEx(lt->real.subtype, static_cast<std::int16_t>(ls + rs));
        return OtFinished(BuildOperatorNode(102, t, left, right));
    }
    // The raw product has the sum of both scales, and dividing by 10000 to the larger one leaves
    // the smaller. For 1.5 * 2 at scale 1: 15000 * 20000 / 10000 = 30000, which is 3.
    std::int16_t smaller = ls < rs ? ls : rs, larger = ls < rs ? rs : ls;
    TypeRecord* t = MakeRealTypeEx(lt->real.subtype, smaller);
    return OtFinished(OtMulDivComp(t, left, right, OtScaleFactor(larger), nullptr));
}

// ---- sets, pointers, classes ----------------------------------------------------------------

OperatorTyping OtSets(TokenCode op, Node* left, Node* right) {
    // The comparison kinds 126 to 129 lie below the set-valued 143 to 145, which the choice of
    // result type at the end relies on. Sets have no kind for < and >, so these go to the
    // fallback.
    std::uint8_t kind = 0;
    switch (op) {
        case tPlus: kind = 144; break;
        case tMinus: kind = 145; break;
        case tStar: kind = 143; break;
        case tEqual: kind = 126; break;
        case tNotEqual: kind = 127; break;
        case tLessEqual: kind = 128; break;
        case tGreaterEqual: kind = 129; break;
        default: return OtFallback(op, left, right);
    }
    TypeRecord* t = CommonSetType(OtType(left), OtType(right));
    // Without a common set type the result is an error node, and no message is issued at this
    // point.
    if (!t) return OtFinished(ErrorNode());
    left = CastSet(left, t);
    right = CastSet(right, t);
    return OtNode(kind, kind <= 129 ? StdType(kStdBoolean) : t, left, right);
}

TypeRecord* OtPointee(Node* n) {
    TypeRecord* t = OtType(n);
    return t && t->form == kFormPointer ? t->ptr.baseType : nullptr;
}

// Also true for an operand that is not a pointer, since OtPointee gives null for it, so callers
// test for the pointer form first.
bool OtVoidPointee(Node* n) {
    TypeRecord* p = OtPointee(n);
    return !p || p->form == kFormUntyped;
}

// A field access at offset 0 whose base is a type symbol; a field node keeps its offset in the
// first slot and its base in the second.
bool OtTypeSymbolField(Node* n) {
    return !IsSymbolLeaf(n) && n->kind == kNodeField && n->ivalue == 0 && n->op2 && IsSymbolLeaf(n->op2) &&
           NodeSym(n->op2)->kind == kSymType;
}

// Tries the pairings from the most specific to the most general and gives each its own
// compatibility rule. A mismatch is reported but mostly still yields a Boolean comparison, so the
// enclosing expression can be typed.
OperatorTyping OtEquality(TokenCode op, Node* left, Node* right) {
    std::uint8_t lf = OtBaseForm(left), rf = OtBaseForm(right);
    std::uint8_t kind = OtIntKind(op);
    TypeRecord* boolean = StdType(kStdBoolean);
    TypeRecord* lt = OtType(left);
    TypeRecord* rt = OtType(right);
    auto derivedEitherWay = [&](TypeRecord* a, TypeRecord* b) { return HookIsDerived(a, b) || HookIsDerived(b, a); };
    if (lf == kFormPointer && rf == kFormPointer) {
        TypeRecord* lp = OtPointee(left);
        TypeRecord* rp = OtPointee(right);
        // Pointers to related object types compare without CompTypes, whichever side is the
        // ancestor.
        if (lp && rp && lp->form == kFormObject && rp->form == kFormObject && derivedEitherWay(lp, rp))
            return OtNode(kind, boolean, left, right);
        if (OtVoidPointee(left) && OtVoidPointee(right) && OtTypeSymbolField(left) && OtTypeSymbolField(right)) {
            bool same = HookIdenticalTypes(NodeSym(left->op2)->type, NodeSym(right->op2)->type) != 0;
            // Both types are known here, so the comparison folds to a constant: with identical
            // types = gives 1 and <> gives 0, with different types the reverse.
            return OtFinished(StdConst(kStdBoolean, (op == tEqual) == same ? 1 : 0));
        }
    }
    auto pointerLike = [](std::uint8_t f) {
        return f == kFormPointer || f == kFormDynArray || f == kFormClass || f == kFormClassRef;
    };
    if ((lf == kFormPointer && pointerLike(rf)) || (rf == kFormPointer && pointerLike(lf)) ||
        (lf == kFormDynArray && rf == kFormDynArray)) {
        // An untyped pointer may meet a class, class reference or dynamic array without a type
        // check, and so may nil. Two pointers are checked by CompTypes even when one of them is
        // untyped, unless one is nil.
        bool untypedWithOther = (lf == kFormPointer && OtVoidPointee(left) && rf != kFormPointer) ||
                                (rf == kFormPointer && OtVoidPointee(right) && lf != kFormPointer);
        if (!IsNil(left) && !IsNil(right) && !untypedWithOther) CompTypes(lt, rt);
        return OtNode(kind, boolean, left, right);
    }
    if (lf == kFormPointer && rf == kFormInterface) {
        // The only pointer that goes with an interface is nil; any other is a type error.
        if (!IsNil(left)) CompTypeError(lt, rt);
        return OtNode(kind, boolean, left, right);
    }
    if (lf == kFormInterface && rf == kFormPointer) {
        if (!IsNil(right)) CompTypeError(lt, rt);
        return OtNode(kind, boolean, left, right);
    }
    if ((lf == kFormInterface && rf == kFormInterface) || (lf == kFormClassRef && rf == kFormClassRef)) {
        // Class references are compared by the classes they refer to, interfaces by their own
        // types. Either side may be the ancestor.
        TypeRecord* a = lf == kFormClassRef ? lt->ref.classType : lt;
        TypeRecord* b = rf == kFormClassRef ? rt->ref.classType : rt;
        if (!derivedEitherWay(a, b)) CompTypeError(lt, rt);
        return OtNode(kind, boolean, left, right);
    }
    if (lf == kFormClass && rf == kFormClass) {
        if (exprParserHooks.resolveOperator) {
            // A declared operator takes precedence over comparing the references. An ambiguous
            // search yields the plain comparison without the ancestry check.
            int ambiguous = 0;
            Node* call = exprParserHooks.resolveOperator(op == tEqual ? "&op_Equality" : "&op_Inequality", left, right,
                                                         &ambiguous);
            if (call) return OtFinished(call);
            if (ambiguous) return OtNode(kind, boolean, left, right);
        }
        if (!derivedEitherWay(lt, rt)) CompTypeError(lt, rt);
        return OtNode(kind, boolean, left, right);
    }
    return OtFallback(op, left, right);
}

// ---- list literals --------------------------------------------------------------------------

// A structured operand may declare the operator for a list; + and - also join lists and
// dynamic arrays. Otherwise a list literal operand is a set.
void OtListLiteralsToSets(TokenCode op, Node** left, Node** right) {
    bool ll = IsUntypedListLiteral(*left), rl = IsUntypedListLiteral(*right);
    if (!ll && !rl) return;
    auto structured = [](Node* n) {
        TypeRecord* t = GenericOfInstance(OtType(n));
        std::uint8_t f = t ? t->form : static_cast<std::uint8_t>(kFormUntyped);
        return f == kFormClass || f == kFormInterface || f == kFormRecord || f == kFormObject || f == kFormHelper;
    };
    if (structured(*left) || structured(*right)) return;
    // Two lists under * stay untyped; no later rule matches them, so they reach OtFallback.
    if (op == tStar && ll && rl) return;
    if ((op == tPlus || op == tMinus) &&
        ((ll && rl) || OtForm(*left) == kFormDynArray || OtForm(*right) == kFormDynArray))
        return;
    // Each list becomes a set on its own, so a list next to an ordinary set is ready for OtSets.
    if (ll) *left = ListLiteralToSet(*left);
    if (rl) *right = ListLiteralToSet(*right);
}

// ---- in, is, as -----------------------------------------------------------------------------

TypeRecord* OtSetType(Node* n) {
    TypeRecord* t = OtType(n);
    if (t && t->form == kFormInstantiated) t = HookInstantiate(t);
    return t && t->form == kFormSet ? t : nullptr;
}

// Membership is tried in three steps: an ordinal in a set, a structured operand converted to the
// set's element type, then a declared &op_In. Only the right operand is turned from a list into a
// set.
OperatorTyping OtIn(Node* left, Node* right) {
    if (IsUntypedListLiteral(right)) right = ListLiteralToSet(right);
    std::uint8_t lf = OtForm(left);
    TypeRecord* set = OtSetType(right);
    if (set && (lf <= kFormInteger || lf == kFormInt64)) {
        if (lf == kFormInt64) left = Cast(left, StdType(kStdInteger));
        TypeRecord* element = set->set.elementType;
        // Only the empty set constant has no element type. Nothing is in it, so the answer is
        // False and the left operand is dropped.
        if (!element) {
            if (!OtConst(right)) InternalError("E", kEEmptySetNotConstant);
            return OtFinished(StdConst(kStdBoolean, 0));
        }
        // A wide character tested against a set of AnsiChar gets a warning in place of the type
        // check.
        if (OtForm(left) == kFormWideChar && element->form == kFormAnsiChar)
            Warn(kWarnWideCharInSet);
        else
            CompTypes(OtType(left), element);
        return OtNode(142, StdType(kStdBoolean), left, right);
    }
    if (!OtOverloadable(lf) && !OtOverloadable(OtForm(right))) {
        if (OtType(left) != errorType && OtType(right) != errorType) Error(kMsgNotApplicable);
        // The error still yields a Boolean constant, so a surrounding condition is typed normally.
        return OtFinished(StdConst(kStdBoolean, 0));
    }
    // A structured left operand may convert itself to the set's element type.
    if (set && set->set.elementType && exprParserHooks.tryConversion) {
        // Conversion is tried before the operator search, so a left operand that can become the
        // element type never reaches &op_In.
        if (Node* converted = exprParserHooks.tryConversion(set->set.elementType, OtType(left), left, 0))
            return OtNode(142, StdType(kStdBoolean), converted, right);
    }
    if (exprParserHooks.resolveOperator) {
        int ambiguous = 0;
        if (Node* call = exprParserHooks.resolveOperator("&op_In", left, right, &ambiguous)) return OtFinished(call);
        if (ambiguous) return OtFinished(ErrorNode());
    }
    return OtFinished(MakeErr());
}

OperatorTyping OtIsAs(TokenCode op, Node* left, Node* right) {
    TypeRecord* lt = OtType(left);
    if (lt && lt->form == kFormInstantiated) lt = HookInstantiate(lt);
    std::uint8_t lf = lt ? lt->form : static_cast<std::uint8_t>(kFormUntyped);
    // A type parameter is accepted as the type of a value, but not when the left operand is itself
    // a reference to a generic type.
    bool genericTypeRef = !IsSymbolLeaf(left) && left->kind == kNodeGenericTypeRef;
    if (!(lf == kFormClass || lf == kFormInterface || (lf == kFormTypeParam && !genericTypeRef))) {
        // Typing goes on after this error, so the right operand is still examined and may be
        // reported too.
        if (lt != errorType) Error(kMsgNotApplicable);
    }
    if (IsSymbolLeaf(right) && NodeSym(right)->kind == kSymType) {
        if (exprParserHooks.staticIsAs) return OtFinished(exprParserHooks.staticIsAs(op, left, right));
        TypeRecord* target = NodeSym(right)->type;
        // Is (199) yields Boolean, while as (200) yields the type named on the right.
        return OtNode(op == tIs ? 199 : 200, op == tIs ? StdType(kStdBoolean) : target, left, right);
    }
    TypeRecord* rt = OtType(right);
    if (rt && rt->form == kFormInstantiated) rt = HookInstantiate(rt);
    // With a class reference the class is known only at run time, so as takes the class the
    // reference type is declared for.
    if (rt && rt->form == kFormClassRef)
        return OtNode(op == tIs ? 199 : 200, op == tIs ? StdType(kStdBoolean) : rt->ref.classType, left, right);
    if (rt != errorType) Error(kMsgNotApplicable);
    return OtNode(op == tIs ? 199 : 200, op == tIs ? StdType(kStdBoolean) : errorType, left, right);
}

// Standard names of the operators whose overloads are searched before the built-in fallback.
const char* OtSearchedName(TokenCode op) {
    switch (op) {
        case tAnd: return "&op_LogicalAnd";
        case tOr: return "&op_LogicalOr";
        case tXor: return "&op_BitwiseXOR";
        case tDiv: return "&op_IntDivide";
        default: return nullptr;
    }
}

// ---- unary ----------------------------------------------------------------------------------

Node* OtUnaryOverload(const char* name, Node* operand) {
    Node* call = nullptr;
    if (exprParserHooks.resolveOperator) {
        int ambiguous = 0;
        call = exprParserHooks.resolveOperator(name, operand, nullptr, &ambiguous);
    }
    // A missing hook, no matching operator and a failed search all end in one message, which is
    // left out if the operand already has the error type.
    if (!call || call == ErrorNode()) {
        if (OtType(operand) != errorType) Error(kMsgNotApplicable);
        return ErrorNode();
    }
    return call;
}

Node* OtUnaryNode(std::uint8_t kind, TypeRecord* type, Node* operand) {
    return BuildOperatorNode(kind, type, operand, nullptr);
}

Node* OtNegate(Node* operand) {
    std::uint8_t f = OtBaseForm(operand);
    TypeRecord* t = OtType(operand);
    switch (f) {
        case kFormInteger: {
            std::uint16_t mask = t->ord.rangeMask;
            TypeRecord* r;
            std::uint8_t kind = kNodeNeg;
            // Type and kind must change together: the two masks here negate in 64 bits, the next
            // four as Integer, and the remaining ones take the table's arithmetic type.
            if (mask == 0x0E0 || mask == 0x2E0) {
                r = StdType(kStdInt64);
                kind = kNodeNeg64;
            } else if (mask == 0x0F8 || mask == 0x0FC || mask == 0x0FE || mask == 0x0FF) {
                r = StdType(kStdInteger);
            } else {
                r = StdType(commonArithTypeTab[mask]);
            }
            return OtUnaryNode(kind, r, OtCastToSize(operand, r));
        }
        case kFormInt64: return OtUnaryNode(kNodeNeg64, t, operand);
        case kFormReal: {
            TypeRecord* r = t;
            // The scale is carried over in each branch, because negation changes only the sign.
            // Under excess precision a Comp stays a Comp, unless extended compatibility turns it
            // into a real first.
            if (RealExtendedCompatibility())
                r = MakeRealType(t->real.scale);
            else if (RealExcessPrecision())
                r = OtIsComp(t) ? MakeCompType(t->real.scale) : MakeRealType(t->real.scale);
            return OtUnaryNode(104, r, CastReal(operand, r));
        }
        case kFormVariant: return OtUnaryNode(161, t, operand);
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject: return OtUnaryOverload("&op_UnaryNegation", operand);
        default: return OtType(operand) == errorType ? ErrorNode() : MakeErr();
    }
}

// The Boolean form gives plain Boolean whatever the operand's width. The integer forms invert bits
// and keep the operand's type, without the widening that OtNegate does.
Node* OtNot(Node* operand) {
    TypeRecord* t = OtType(operand);
    switch (OtBaseForm(operand)) {
        case kFormBoolean: return OtUnaryNode(113, StdType(kStdBoolean), operand);
        case kFormInteger: return OtUnaryNode(kNodeNot, t, operand);
        case kFormInt64: return OtUnaryNode(93, t, operand);
        case kFormVariant: return OtUnaryNode(162, t, operand);
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject: return OtUnaryOverload("&op_LogicalNot", operand);
        default: return t == errorType ? ErrorNode() : MakeErr();
    }
}

// Builds no operator node: plus gives the operand itself, with integers brought to the size of
// their arithmetic type.
Node* OtPlus(Node* operand) {
    TypeRecord* t = OtType(operand);
    Node* result = operand;
    switch (OtBaseForm(operand)) {
        case kFormInteger: result = OtCastToSize(operand, StdType(commonArithTypeTab[t->ord.rangeMask])); break;
        case kFormInt64:
        case kFormReal:
        case kFormVariant: break;
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject: result = OtUnaryOverload("&op_UnaryPlus", operand); break;
        default:
            if (t != errorType) Error(kMsgNotApplicable);
            break;
    }
    // A call is wrapped in a cast to its own type, so the result is no longer a bare call node.
    if (!IsSymbolLeaf(result) && result->kind == kNodeCall) result = Cast(result, result->type);
    return result;
}

}  // namespace

// The index is added to the first kind of a comparison group (94, 114 or 120), so this order must
// match the numbering of the kinds. Set comparisons are numbered differently and do not use it.
int ComparisonKindIndex(TokenCode op) {
    switch (op) {
        case tEqual: return 0;
        case tNotEqual: return 1;
        case tLess: return 2;
        case tLessEqual: return 3;
        case tGreater: return 4;
        case tGreaterEqual: return 5;
        default: return -1;
    }
}

// Leaves the value unset when it returns false, so callers must test the result first. Operands of
// non-ordinal types and non-constants are refused.
bool OrdinalConstantValue(Node* n, std::int64_t* value) {
    TypeRecord* t = OtType(n);
    if (!OtConst(n) || !t || !(typeDesc[t->form] & kTdOrdinal)) return false;
    if (!IsSymbolLeaf(n)) {
        *value = GetInt64Value(n);
        return true;
    }
    Symbol* s = NodeSym(n);
    // A constant symbol of an Int64 type holds the address of its 64-bit value, other ordinals
    // hold the value itself. The low bound decides the sign: the bits $FFFFFFFF read as -1 if it
    // is negative, otherwise as 4294967295.
    if (t->form == kFormInt64)
        *value = *reinterpret_cast<std::int64_t*>(s->value);
    else
        *value = t->ord.low < 0 ? static_cast<std::int32_t>(s->value) : static_cast<std::uint32_t>(s->value);
    return true;
}

Node* BuildOperatorNode(std::uint8_t kind, TypeRecord* type, Node* left, Node* right) {
    Node* n = MakeOp(kind, type, left, right);
    std::uint8_t flags = NodeValueFlags(left);
    // A flag survives only if both operands have it, so one variable operand is enough to make the
    // result non-constant.
    if (right) flags &= NodeValueFlags(right);
    n->valueFlags = static_cast<std::uint8_t>(flags & (kValYields | kValConstant));
    // Overflow checking applies to +, - and * in both widths and to integer negation, and only
    // under switch Q.
    bool checked = (kind >= 42 && kind <= 44) || (kind >= 70 && kind <= 72) || kind == kNodeNeg || kind == kNodeNeg64;
    n->nodeFlags = checked && compOptions.switches['Q' - 'A'] ? kNodeOverflowCheck : 0;
    // Folding comes last, once both flag sets are in place, and may return another node, so
    // callers must use the result.
    if (n->valueFlags & kValConstant) n = FoldExpr(n);
    return n;
}

// Routes a binary operator by the forms of its operands, and the order of the tests matters. Error
// operands leave first, then in, is and as, which treat their operands in their own way. Lists are
// made sets before any form is read, and declared operators are searched before the built-in
// rules. OtFallback takes what is left.
OperatorTyping TypeBinaryOperator(TokenCode op, Node* left, Node* right) {
    if (OtType(left) == errorType || OtType(right) == errorType) return {ErrorNode(), 0, nullptr, nullptr, nullptr};
    if (op == tIn) return OtIn(left, right);
    if (op == tIs || op == tAs) return OtIsAs(op, left, right);
    OtListLiteralsToSets(op, &left, &right);
    if (const char* name = OtSearchedName(op);
        name && exprParserHooks.resolveOperator && (OtOverloadable(OtForm(left)) || OtOverloadable(OtForm(right)))) {
        int ambiguous = 0;
        if (Node* call = exprParserHooks.resolveOperator(name, left, right, &ambiguous)) return OtFinished(call);
        // An ambiguous search keeps the built-in kind and gives the result the left operand's
        // type.
        if (ambiguous) return OtNode(OtIntKind(op), OtType(left), left, right);
    }
    std::uint8_t lf = OtForm(left), rf = OtForm(right);
    int cmp = OtComparisonIndex(op);
    // Division with / is held back here so that two integers reach OtReals and yield a real.
    if (OtIntForm(lf) && OtIntForm(rf) && op != tSlash) return OtIntegers(op, left, right);
    // A variant is accepted on the right only; a variant on the left with a Boolean on the right
    // goes on to the fallback.
    if (lf == kFormBoolean && (rf == kFormBoolean || rf == kFormVariant) &&
        (op == tAnd || op == tOr || op == tXor || cmp >= 0))
        return OtBooleans(op, left, right, rf == kFormVariant);
    if (cmp >= 0 && (lf == kFormAnsiChar || lf == kFormWideChar) && (rf == kFormAnsiChar || rf == kFormWideChar))
        return OtCharacters(op, left, right);
    if (cmp >= 0 && lf == kFormEnum && rf == kFormEnum) {
        // Enumerations are compared by ordinal value with the integer kinds, so the two types are
        // checked against each other first.
        CompTypes(OtType(left), OtType(right));
        return OtNode(OtIntKind(op), StdType(kStdBoolean), left, right);
    }
    bool lr = lf == kFormReal, rr = rf == kFormReal;
    // Needs a real on at least one side, or the operator /, with the other side real or integer. A
    // real next to a variant therefore passes on to the later rules.
    if ((lr || rr || op == tSlash) && (lr || OtIntForm(lf)) && (rr || OtIntForm(rf))) return OtReals(op, left, right);
    if (lf == kFormSet && rf == kFormSet) return OtSets(op, left, right);
    if (op == tEqual || op == tNotEqual) return OtEquality(op, left, right);
    return OtFallback(op, left, right);
}

Node* TypeUnaryOperator(TokenCode op, Node* operand) {
    // A list has no type of its own to choose a unary rule by, so it is made a set first.
    if (IsUntypedListLiteral(operand)) operand = ListLiteralToSet(operand);
    switch (op) {
        case tNot: return OtNot(operand);
        case tMinus: return OtNegate(operand);
        // Whatever is neither not nor minus is treated as a plus sign, so callers must pass only
        // unary operators.
        default: return OtPlus(operand);
    }
}
