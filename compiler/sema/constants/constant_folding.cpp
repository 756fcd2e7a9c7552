// The walk that computes the value of an expression tree, node kind by node kind: constants,
// 32-bit and 64-bit integer arithmetic with their overflow checks, comparisons, Boolean and set
// operations, real arithmetic, string concatenation and the standard routines that fold. The
// conversions and the debuggee's values have files of their own.

#include "constant_folding.h"

#include <cmath>
#include <cstring>

#include "constant_conversions.h"
#include "constant_values.h"
#include "debuggee_values.h"
#include "diagnostics.h"
#include "integer_constant_types.h"
#include "memory.h"
#include "standard_routine_ids.h"
#include "standard_routine_queries.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

FoldingServices foldingServices{};

namespace {

constexpr std::int32_t kOverflowMessage = ErrId(181);  // E2099
constexpr std::uint32_t kEvaluatorStringCap = 16384;

bool FoldInOptimiser(std::uint8_t flags) { return (flags & kFoldOptimiser) != 0; }

// Whether an overflow test runs: the optimiser tests only nodes built under $Q.
bool FoldTestsOverflow(const Node* node, std::uint8_t flags) {
    return !FoldInOptimiser(flags) || (node->nodeFlags & kNodeOverflowCheck);
}

// An overflow: the optimiser leaves the node (false); the other modes report and go on.
bool FoldGoesOnAfterOverflow(ExprValue* out, std::uint8_t flags) {
    if (FoldInOptimiser(flags)) {
        out->error = kValueNotConstant;
        return false;
    }
    Error(kOverflowMessage);
    return true;
}

void FoldPassError(ExprValue* out, const ExprValue& from) {
    out->error = from.error;
    out->errorArg1 = from.errorArg1;
    out->errorArg2 = from.errorArg2;
}

bool FoldIsWide(const TypeRecord* type) { return type && type->size == 8; }

// A value of up to eight bytes as 64 bits: a cell when the type is wider than 4 bytes (a null
// cell reads 0), else the low 32 bits sign-extended.
std::uint64_t FoldWord64(const ExprValue& v) {
    const TypeRecord* t = ActualType(v.type);
    if (t && t->size > 4 && t->form != kFormReal) {
        const auto* cell = static_cast<const std::uint64_t*>(ValuePtr(v));
        return cell ? *cell : 0;
    }
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(ValueLow32(v))));
}

void FoldSetCell(ExprValue* out, std::uint64_t value) { SetValuePtr(out, MakeULong(value)); }

// "Result type" of the 32-bit operations.
void FoldResultType32(ExprValue* out, TypeRecord* t, std::uint32_t r, std::uint8_t flags, bool always = false) {
    if (FoldInOptimiser(flags) && !always) return;
    out->type = RangeWithinInteger(t) ? IntConstType(static_cast<std::int32_t>(r)) : IntConstType(r);
}

// ---- 64-bit integers ----------------------------------------------------------------------

void Fold64(Node* node, int kind, std::uint64_t l, std::uint64_t r, bool rightWide, ExprValue* out,
            std::uint8_t flags) {
    TypeRecord* t = ActualType(node->type);
    // A 32-bit node whose operands were widened yields an Int64.
    if (!t || t->size != 8) out->type = t = StdType(kStdInt64);
    bool isUnsigned = !IsOrdinalForm(t) || RangeWithinUInt64(t);
    bool test = FoldTestsOverflow(node, flags);
    std::uint64_t res = 0;
    bool overflow = false;
    switch (kind) {
        case 70:
            res = l + r;
            overflow = isUnsigned ? res < l : ((~(l ^ r) & (l ^ res)) >> 63) != 0;
            break;
        case 71:
            res = l - r;
            overflow = isUnsigned ? l < r : (((l ^ r) & (l ^ res)) >> 63) != 0;
            break;
        case 72:
            res = l * r;
            if (r != 0) {
                if (isUnsigned)
                    overflow = res / r != l;
                else if (static_cast<std::int64_t>(r) == -1)
                    overflow = l == (std::uint64_t{1} << 63);
                else
                    overflow =
                        static_cast<std::int64_t>(res) / static_cast<std::int64_t>(r) != static_cast<std::int64_t>(l);
            }
            break;
        case 73:
        case 74: {
            if (r == 0) break;
            if (isUnsigned) {
                res = kind == 73 ? l / r : l % r;
                break;
            }
            auto sl = static_cast<std::int64_t>(l), sr = static_cast<std::int64_t>(r);
            if (sl == INT64_MIN && sr == -1) {
                if (!FoldGoesOnAfterOverflow(out, flags)) return;
                break;
            }
            res = static_cast<std::uint64_t>(kind == 73 ? sl / sr : sl % sr);
            break;
        }
        case 75: res = l & r; break;
        case 76: res = l | r; break;
        case 77: res = l ^ r; break;
        case 78:
        case 79: {
            std::uint32_t n =
                rightWide ? MakeShiftValueLong(r, t->size) : MakeShiftValue(static_cast<std::uint32_t>(r), t->size);
            n &= 63;
            res = kind == 78 ? l << n : l >> n;
            break;
        }
        case 92:
            res = 0 - l;
            overflow = isUnsigned ? res != 0 && res != l : res != 0 && ((res ^ l) >> 63) == 0;
            break;
        case 93: res = ~l; break;
        default: out->error = kValueNotConstant; return;
    }
    if (overflow && test && !FoldGoesOnAfterOverflow(out, flags)) return;
    if (kind == 92 && !FoldInOptimiser(flags)) {
        TypeRecord* rt = IntConstType(static_cast<std::int64_t>(res));
        out->type = rt;
        if (rt->form != kFormInt64 && t->form == kFormInt64) {
            out->value = static_cast<std::uint32_t>(res);
            return;
        }
    }
    FoldSetCell(out, res);
}

// ---- 32-bit integers ----------------------------------------------------------------------

void Fold32(Node* node, const ExprValue& left, const ExprValue& right, ExprValue* out, std::uint8_t flags) {
    int kind = node->kind;
    if ((kind == 42 || kind == 43) && (FoldIsWide(ActualType(left.type)) || FoldIsWide(ActualType(right.type)))) {
        Fold64(node, kind + 28, FoldWord64(left), FoldWord64(right), true, out, flags);
        return;
    }
    TypeRecord* t = ActualType(node->type);
    std::uint32_t l = ValueLow32(left), r = ValueLow32(right), res = 0;
    bool isSigned = RangeWithinInteger(t);
    bool overflow = false;
    bool integerForm = t && t->form == kFormInteger;
    switch (kind) {
        case 42:
        case 43: {
            res = kind == 42 ? l + r : l - r;
            bool signedTest = !IsOrdinalForm(t) || isSigned;
            if (kind == 42)
                overflow = signedTest ? (((l ^ res) & (r ^ res)) >> 31) != 0 : res < l;
            else
                overflow = signedTest ? (((l ^ r) & (l ^ res)) >> 31) != 0 : l < r;
            if (flags & kFoldEvaluator) overflow = false;
            break;
        }
        case 44:
            res = l * r;
            if (r != 0) {
                if (!isSigned)
                    overflow = res / r != l;
                else if (static_cast<std::int32_t>(r) == -1)
                    overflow = l == 0x80000000u;
                else
                    overflow =
                        static_cast<std::int32_t>(res) / static_cast<std::int32_t>(r) != static_cast<std::int32_t>(l);
            }
            break;
        case 45:
        case 46:
            if (r == 0) break;
            if (isSigned && l == 0x80000000u && static_cast<std::int32_t>(r) == -1) {
                if (!FoldGoesOnAfterOverflow(out, flags)) return;
                break;
            }
            if (isSigned) {
                auto sl = static_cast<std::int32_t>(l), sr = static_cast<std::int32_t>(r);
                res = static_cast<std::uint32_t>(kind == 45 ? sl / sr : sl % sr);
            } else {
                res = kind == 45 ? l / r : l % r;
            }
            break;
        case 47: res = l & r; break;
        case 48: res = l | r; break;
        case 49: res = l ^ r; break;
        case 50:
        case 51: {
            std::uint32_t n = MakeShiftValue(r, t ? t->size : 4) & 31;
            res = kind == 50 ? l << n : l >> n;
            break;
        }
        case 64:
            res = 0 - l;
            overflow = isSigned ? res != 0 && ((res ^ l) >> 31) == 0 : res != 0;
            break;
        case 65: res = ~l; break;
        case 66: res = l & 1; break;
        case 67: res = ((l & 0xFF) << 8) | ((l >> 8) & 0xFF); break;
        default: out->error = kValueNotConstant; return;
    }
    if (overflow && FoldTestsOverflow(node, flags) && !FoldGoesOnAfterOverflow(out, flags)) return;
    out->value = res;
    switch (kind) {
        case 42:
        case 43:
        case 47:
        case 48:
        case 49:
            if (integerForm) FoldResultType32(out, t, res, flags);
            break;
        case 66: break;
        case 51: FoldResultType32(out, t, res, flags, true); break;
        default: FoldResultType32(out, t, res, flags); break;
    }
}

// ---- comparisons --------------------------------------------------------------------------

bool FoldHolds(int op, int order) {
    switch (op) {
        case 0: return order == 0;
        case 1: return order != 0;
        case 2: return order < 0;
        case 3: return order <= 0;
        case 4: return order > 0;
        default: return order >= 0;
    }
}

template <typename V>
int FoldOrder(V a, V b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

std::uint16_t FoldRangeClass(const TypeRecord* t) { return IsOrdinalForm(t) ? t->ord.rangeMask : 0; }

bool Compare64(int op, TypeRecord* lt, TypeRecord* rt, std::uint64_t l, std::uint64_t r) {
    if (op < 2) return FoldHolds(op, l == r ? 0 : 1);
    bool leftEmpty = FoldRangeClass(lt) == 0, rightEmpty = FoldRangeClass(rt) == 0;
    if (leftEmpty == rightEmpty) {
        bool isUnsigned = !IsOrdinalForm(lt) || RangeWithinUInt64(lt);
        return FoldHolds(
            op, isUnsigned ? FoldOrder(l, r) : FoldOrder(static_cast<std::int64_t>(l), static_cast<std::int64_t>(r)));
    }
    // The side whose type has no range class reads signed, the other unsigned.
    auto signedSide = static_cast<std::int64_t>(leftEmpty ? l : r);
    int order;
    if (signedSide < 0)
        order = leftEmpty ? -1 : 1;
    else
        order = FoldOrder(l, r);
    return FoldHolds(op, order);
}

bool CompareSets(int op, const ExprValue& left, const ExprValue& right) {
    std::uint8_t a[kSetImageSize] = {}, b[kSetImageSize] = {};
    TypeRecord* lt = ActualType(left.type);
    TypeRecord* rt = ActualType(right.type);
    std::int32_t n = lt ? lt->size : 0;
    if (n > 32) n = 32;
    std::int32_t rn = rt ? rt->size : 0;
    // Bytes the right operand does not hold read as empty.
    if (ValuePtr(left)) std::memcpy(a, ValuePtr(left), static_cast<std::size_t>(n < 0 ? 0 : n));
    if (ValuePtr(right) && rn > 0) std::memcpy(b, ValuePtr(right), static_cast<std::size_t>(rn < n ? rn : n));
    switch (op) {
        case 0: return std::memcmp(a, b, static_cast<std::size_t>(n < 0 ? 0 : n)) == 0;
        case 1: return std::memcmp(a, b, static_cast<std::size_t>(n < 0 ? 0 : n)) != 0;
        case 2: return SubSet(a, b, n) != 0;
        default: return SubSet(b, a, n) != 0;
    }
}

const std::uint8_t kFoldEmptyShortString[2] = {0, 0};

const std::uint8_t* FoldShortString(const ExprValue& v) {
    const void* p = ValuePtr(v);
    return p ? static_cast<const std::uint8_t*>(p) : kFoldEmptyShortString;
}

// ---- sets ---------------------------------------------------------------------------------

bool FoldIn(const ExprValue& element, const ExprValue& set) {
    auto e = static_cast<std::int32_t>(ValueLow32(element));
    std::int32_t byte = e >> 3;
    TypeRecord* st = ActualType(set.type);
    if (!st || st->form != kFormSet || !ValuePtr(set)) return false;
    if (byte < st->set.firstByte || byte > st->set.lastByte || byte - st->set.firstByte >= st->size) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(ValuePtr(set));
    return ((bytes[byte - st->set.firstByte] >> (e & 7)) & 1) != 0;
}

void FoldSetOperation(int kind, Node* node, const ExprValue& left, const ExprValue& right, ExprValue* out) {
    TypeRecord* t = ActualType(node->type);
    TypeRecord* lt = ActualType(left.type);
    TypeRecord* rt = ActualType(right.type);
    std::int32_t first = t && t->form == kFormSet ? t->set.firstByte : 0;
    if (first < 0 || first > 31) first = 0;
    std::uint8_t* image = MakeSet();
    std::uint8_t* bytes = image + first;
    std::int32_t n = lt ? lt->size : 0;
    std::int32_t rn = rt ? rt->size : 0;
    const auto* a = static_cast<const std::uint8_t*>(ValuePtr(left));
    const auto* b = static_cast<const std::uint8_t*>(ValuePtr(right));
    for (std::int32_t i = 0; i < n && first + i < 32; ++i) {
        std::uint8_t x = a ? a[i] : 0;
        std::uint8_t y = b && i < rn ? b[i] : 0;
        bytes[i] = static_cast<std::uint8_t>(kind == 143 ? x & y : kind == 144 ? x | y : x & ~y);
    }
    SetValuePtr(out, bytes);
}

// ---- reals --------------------------------------------------------------------------------

void FoldRealResult(TypeRecord* t, long double x, ExprValue* out) {
    t = ActualType(t);
    SetValuePtr(out, t && t->form == kFormReal ? MakeRealEx(t, x) : MakeReal(x));
}

bool FoldRealEqual(long double x, long double y) { return std::memcmp(&x, &y, 10) == 0 || x == y; }

// ---- long strings -------------------------------------------------------------------------

struct FoldText {
    const char* bytes = nullptr;
    const char16_t* units = nullptr;
    std::uint32_t length = 0;
    std::uint32_t codePage = 0;
    bool ok = true;
};

FoldText FoldTextOf(const ExprValue& v) {
    FoldText text;
    TypeRecord* t = ActualType(v.type);
    const void* p = ValuePtr(v);
    switch (t ? t->form : static_cast<std::uint8_t>(kFormUntyped)) {
        case kFormAnsiString:
            if (p) {
                const auto* s = static_cast<const AnsiStringVal*>(p);
                text.bytes = s->text;
                text.length = s->length;
                text.codePage = s->codePage;
            }
            text.bytes = text.bytes ? text.bytes : "";
            break;
        case kFormUnicodeString:
            if (p) {
                const auto* s = static_cast<const UnicodeStringVal*>(p);
                text.units = s->text;
                text.length = s->length;
            }
            text.units = text.units ? text.units : u"";
            break;
        case kFormWideString:
            if (p) {
                const auto* s = static_cast<const WideStringVal*>(p);
                text.units = s->text;
                text.length = s->length;
            }
            text.units = text.units ? text.units : u"";
            break;
        default: text.ok = false; break;
    }
    return text;
}

// The operand's characters as UTF-16 units (ANSI text through its code page).
std::u16string FoldUnits(const FoldText& text, std::uint32_t count) {
    if (text.units) return std::u16string(text.units, count);
    UnicodeStringVal* wide = AToUnicodeString(text.bytes, static_cast<std::int32_t>(count), text.codePage);
    return std::u16string(wide->text, wide->length);
}

// The operand's characters as bytes of the code page.
std::string FoldBytes(const FoldText& text, std::uint32_t count, std::uint32_t codePage) {
    if (text.bytes) return std::string(text.bytes, count);
    AnsiStringVal* narrow = ToAnsiString(text.units, static_cast<std::int32_t>(count), codePage);
    return std::string(narrow->text, narrow->length);
}

void FoldConcatLong(Node* node, const ExprValue& left, const ExprValue& right, ExprValue* out, std::uint8_t flags) {
    FoldText l = FoldTextOf(left), r = FoldTextOf(right);
    TypeRecord* t = ActualType(node->type);
    if (!l.ok || !r.ok || !t) {
        out->error = kValueNotConstant;
        return;
    }
    std::uint32_t ln = l.length, rn = r.length;
    if (flags & kFoldEvaluator) {
        if (ln > kEvaluatorStringCap) ln = kEvaluatorStringCap;
        if (rn > kEvaluatorStringCap) rn = kEvaluatorStringCap;
        if (ln >= kEvaluatorStringCap) rn = 0;
    }
    switch (t->form) {
        case kFormAnsiString: {
            std::uint32_t cp = t->arr.arrayFlags == 0xFFFF ? 0 : t->arr.arrayFlags;
            std::string joined = FoldBytes(l, ln, cp) + FoldBytes(r, rn, cp);
            SetValuePtr(out, NewAnsiStringVal(joined.data(), static_cast<std::int32_t>(joined.size()), cp));
            break;
        }
        case kFormUnicodeString:
        case kFormWideString: {
            std::u16string joined = FoldUnits(l, ln) + FoldUnits(r, rn);
            auto count = static_cast<std::int32_t>(joined.size());
            if (t->form == kFormUnicodeString)
                SetValuePtr(out, NewUnicodeStringVal(joined.data(), count));
            else
                SetValuePtr(out, NewWideStringVal(joined.data(), count));
            break;
        }
        default: out->error = kValueNotConstant; break;
    }
}

// ---- standard routines --------------------------------------------------------------------

// An integer result of a real computation; NaN, infinities and values out of range overflow.
void FoldRealToInt64(double x, bool round, ExprValue* out, std::uint8_t flags) {
    std::int64_t v = 0;
    if (!RealToInt64(x, round, &v) && !FoldGoesOnAfterOverflow(out, flags)) return;
    SetValuePtr(out, MakeLong(v));
}

Node* FoldArgument(Node* list, int index) {
    for (int i = 0; list && i < index; ++i) list = list->kind == kFoldArgList ? list->op2 : nullptr;
    if (!list) return nullptr;
    return list->kind == kFoldArgList ? list->op1 : list;
}

int FoldArgumentCount(Node* list) {
    int n = 0;
    for (; list; list = list->kind == kFoldArgList ? list->op2 : nullptr) ++n;
    return n;
}

void FoldMulDiv(Node* node, ExprValue* out, std::uint8_t flags) {
    ExprValue args[3];
    for (int i = 0; i < 3; ++i) {
        Node* arg = FoldArgument(node->op2, i);
        if (!arg) {
            out->error = kValueNotConstant;
            return;
        }
        GetValueEx(arg, &args[i], flags);
        if (args[i].error) {
            FoldPassError(out, args[i]);
            return;
        }
    }
    long double x = RealVal(args[0]) * RealVal(args[1]) / RealVal(args[2]);
    TypeRecord* t = ActualType(node->type);
    if (t && t->form == kFormInt64)
        FoldRealToInt64(static_cast<double>(x), false, out, flags);
    else
        FoldRealResult(t, x, out);
}

void FoldStandardRoutine(Node* node, const ExprValue& arg, ExprValue* out, std::uint8_t flags) {
    std::int32_t routine = StdCallRoutineId(node);
    TypeRecord* at = ActualType(arg.type);
    int form = at ? at->form : static_cast<std::uint8_t>(kFormUntyped);
    switch (routine) {
        case kStdRoutineAbs:
            if (form == kFormReal) {
                FoldRealResult(node->type, std::fabs(static_cast<double>(RealVal(arg))), out);
            } else if (form == kFormInt64) {
                std::uint64_t a = FoldWord64(arg);
                if (static_cast<std::int64_t>(a) < 0)
                    FoldSetCell(out, 0 - a);
                else
                    out->value = arg.value;
            } else {
                std::uint32_t a = ValueLow32(arg);
                out->value = static_cast<std::int32_t>(a) < 0 ? 0 - a : a;
            }
            return;
        case kStdRoutineLength:
            if (flags & kFoldEvaluator)
                EvaluateInDebuggee(node, out, flags);
            else
                out->error = kValueNotConstant;
            return;
        case kStdRoutineSqr:
            if (form == kFormReal) {
                long double x = RealVal(arg);
                FoldRealResult(node->type, x * x, out);
            } else if (form == kFormInt64) {
                std::uint64_t a = FoldWord64(arg);
                FoldSetCell(out, a * a);
            } else {
                std::uint32_t a = ValueLow32(arg);
                out->value = a * a;
            }
            return;
        case kStdRoutineTypeOf: {
            if (FoldInOptimiser(flags)) {
                out->error = kValueNotConstant;
                return;
            }
            Node* argument = FoldArgument(node->op2, 0);
            out->type = argument ? NodeTypeOf(argument) : nullptr;
            out->isReference = 1;
            SetValuePtr(out, argument);
            return;
        }
        case kStdRoutineRound:
        case kStdRoutineTrunc:
            FoldRealToInt64(static_cast<double>(RealVal(arg)), routine == kStdRoutineRound, out, flags);
            return;
        case kStdRoutineMulDivInt64:
            if (FoldArgumentCount(node->op2) >= 4) {
                out->error = kValueNotConstant;
                return;
            }
            FoldMulDiv(node, out, flags);
            return;
#ifndef QX_TARGET_X86
        case kStdRoutineMulDivComp: FoldMulDiv(node, out, flags); return;
#endif
        case kStdRoutineIsConstValue: {
            Node* made = foldingServices.makeIsConstValueNode
                             ? foldingServices.makeIsConstValueNode(FoldArgument(node->op2, 0), node)
                             : nullptr;
            if (!made || made->kind == kFoldCall) {
                out->error = kValueNotConstant;
                return;
            }
            if (made->kind != kNodeConst) InternalError("F", kFIsConstValueTree);
            out->value = static_cast<std::uint32_t>(made->ivalue);
            return;
        }
        default: out->error = kValueNotConstant; return;
    }
}

// ---- dispatch -----------------------------------------------------------------------------

bool FoldIsDebuggeeSymbol(int kind) {
    switch (kind) {
        case kSymVar:
        case kSymValParam:
        case kSymVarParam:
        case kSymResult:
        case kSymThreadVar:
        case kSymClassVarStorage:
        case kSymClassVmt:
        case kSymTypedConst:
        case kSymProc:
        case kSymResString: return true;
        default: return false;
    }
}

void FoldLeaf(Node* node, ExprValue* out, std::uint8_t flags) {
    int kind = node->kind;
    if (kind == kSymConst) {
        out->value = NodeSym(node)->value;
        return;
    }
    if (kind == kSymType) {
        out->isReference = 1;
        out->error = kValueNotConstant;
        return;
    }
    if (FoldIsDebuggeeSymbol(kind) && (flags & kFoldEvaluator)) {
        EvaluateInDebuggee(node, out, flags);
        return;
    }
    out->error = kValueNotConstant;
}

void FoldDispatch(Node* node, const ExprValue& left, const ExprValue& right, ExprValue* out, std::uint8_t flags) {
    int kind = node->kind;
    if (kind >= 42 && kind <= 51) return Fold32(node, left, right, out, flags);
    if (kind >= 64 && kind <= 67) return Fold32(node, left, right, out, flags);
    if ((kind >= 70 && kind <= 79) || kind == 92 || kind == 93) {
        bool rightWide = FoldIsWide(ActualType(right.type));
        return Fold64(node, kind, FoldWord64(left), FoldWord64(right), rightWide, out, flags);
    }
    if (kind >= 94 && kind <= 99) {
        out->value =
            Compare64(kind - 94, ActualType(left.type), ActualType(right.type), FoldWord64(left), FoldWord64(right));
        return;
    }
    if (kind >= 114 && kind <= 119) {
        TypeRecord* lt = ActualType(left.type);
        TypeRecord* rt = ActualType(right.type);
        int op = kind - 114;
        if (FoldIsWide(lt) || FoldIsWide(rt)) {
            out->value = Compare64(op, lt, rt, FoldWord64(left), FoldWord64(right));
        } else if (op < 2) {
            out->value = FoldHolds(op, ValueLow32(left) == ValueLow32(right) ? 0 : 1);
        } else if (RangeWithinInteger(lt)) {
            auto l = static_cast<std::int32_t>(ValueLow32(left)), r = static_cast<std::int32_t>(ValueLow32(right));
            out->value = FoldHolds(op, FoldOrder(l, r));
        } else {
            out->value = FoldHolds(op, FoldOrder(ValueLow32(left), ValueLow32(right)));
        }
        return;
    }
    if (kind >= 100 && kind <= 104) {
        long double x = RealVal(left), y = kind == 104 ? 0.0L : RealVal(right);
        long double r = kind == 100 ? x + y : kind == 101 ? x - y : kind == 102 ? x * y : kind == 103 ? x / y : -x;
        FoldRealResult(node->type, r, out);
        return;
    }
    if (kind >= 120 && kind <= 125) {
        long double x = RealVal(left), y = RealVal(right);
        int op = kind - 120;
        int order = FoldRealEqual(x, y) ? 0 : x < y ? -1 : x > y ? 1 : 2;
        // Unordered operands (NaN against a number) hold only for <>.
        out->value = order == 2 ? op == 1 : FoldHolds(op, order);
        return;
    }
    if (kind >= 126 && kind <= 129) {
        // =, <>, <=, >=
        static const int kSetOps[4] = {0, 1, 2, 3};
        out->value = CompareSets(kSetOps[kind - 126], left, right);
        return;
    }
    if (kind >= 130 && kind <= 135) {
        out->value = FoldHolds(kind - 130, PStrCmp(FoldShortString(left), FoldShortString(right)));
        return;
    }
    if (kind >= 136 && kind <= 141) {
        out->value = FoldHolds(kind - 136, XStrCmp(left, right));
        return;
    }
    switch (kind) {
        case 111: out->value = ValueLow32(left) != 0 && ValueLow32(right) != 0; return;
        case 112: out->value = ValueLow32(left) != 0 || ValueLow32(right) != 0; return;
        case 113: out->value = ValueLow32(left) == 0; return;
        case 142: out->value = FoldIn(left, right); return;
        case 143:
        case 144:
        case 145: FoldSetOperation(kind, node, left, right, out); return;
        case 148: {
            TypeRecord* t = ActualType(node->type);
            std::int32_t size = t && t->size > 256 ? t->size : 256;
            auto* buffer = static_cast<std::uint8_t*>(ExprAllocZ((size + 3) & ~3));
            Concat(buffer, FoldShortString(left), FoldShortString(right));
            SetValuePtr(out, buffer);
            return;
        }
        case 149: FoldConcatLong(node, left, right, out, flags); return;
        case kFoldStdCall: FoldStandardRoutine(node, right, out, flags); return;
        case kFoldConvert: ConvertConstant(node, left, out, flags); return;
        case kFoldAddressOf: FoldAddressOf(node, left, out, flags); return;
        case kFoldArgList:
        case kFoldListLiteral: *out = left; return;
        case kFoldWeakRef:
            if (FoldInOptimiser(flags))
                out->error = kValueNotConstant;
            else
                *out = left;
            return;
        case kFoldLongStrAssign: *out = right; return;
        case kFoldField:
        case kFoldIndir:
        case kFoldIndex:
        case kFoldCall:
        case kFoldIs:
        case kFoldIntfToClass:
            if (flags & kFoldEvaluator)
                EvaluateInDebuggee(node, out, flags);
            else
                out->error = kValueNotConstant;
            return;
        default: out->error = kValueNotConstant; return;
    }
}

// Whether a node's value is held in the node itself rather than pointed to.
bool FoldHeldInline(const TypeRecord* t) {
    if (!t) return true;
    switch (t->form) {
        case kFormInt64:
        case kFormReal:
        case kFormSet:
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormArray:
        case kFormRecord:
        case kFormVariant:
        case kFormFile:
        case kFormText: return false;
        default: return t->size <= 4;
    }
}

Node* FoldInPlace(Node* node, std::uint8_t flags) {
    if (!node || IsSymbolLeaf(node)) return node;
    ExprValue local;
    GetValueEx(node, &local, flags);
    if (local.error) {
        node->valueFlags &= static_cast<std::uint8_t>(~kValConstant);
        return node;
    }
    node->kind = kNodeConst;
    node->valueFlags = kValYields | kValConstant;
    node->nodeFlags = 0;
    node->type = local.type;
    if (FoldHeldInline(ActualType(local.type)))
        node->ivalue = static_cast<std::int32_t>(ValueLow32(local));
    else
        node->value = ValuePtr(local);
    return node;
}

}  // namespace

void GetValueEx(Node* node, ExprValue* out, std::uint8_t flags) {
    *out = ExprValue{};
    if (!node) {
        out->error = kValueNotConstant;
        return;
    }
    out->type = NodeTypeOf(node);
    int kind = node->kind;
    if (kind > kFoldIntfToClass) {
        out->error = kValueNotConstant;
        return;
    }
    ExprValue left{}, right{};
    if (kind > kFoldIndex && kind != kFoldCall) {
        std::uint8_t layout = gNodeInfo[kind].flags;
        if (kind != kFoldStdCall && (layout & (kKindOneOperand | kKindTwoOperands)) && node->op1) {
            GetValueEx(node->op1, &left, flags);
            if (left.error) return FoldPassError(out, left);
        }
        if ((layout & kKindTwoOperands) && node->op2 && node->op2->kind != kFoldArgList) {
            GetValueEx(node->op2, &right, flags);
            if (right.error) return FoldPassError(out, right);
        }
    }
    if (kind <= kSymUnit) out->node = NodeSym(node);
    if (IsSymbolLeaf(node)) return FoldLeaf(node, out, flags);
    if (kind == kNodeConst) {
        out->value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(node->value));
        return;
    }
    FoldDispatch(node, left, right, out, flags);
}

void GetValue(Node* node, ExprValue* out, int allowCalls) {
    GetValueEx(node, out, allowCalls ? kFoldEvaluator | kFoldAllowCalls : kFoldEvaluator);
}

Node* FoldExpr(Node* node) { return FoldInPlace(node, 0); }

Node* OptFoldExpr(Node* node) { return FoldInPlace(node, kFoldOptimiser); }
