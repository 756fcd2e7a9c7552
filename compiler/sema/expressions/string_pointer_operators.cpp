// Operators on strings, character pointers, dynamic arrays, Variants and type parameters: the
// operands are first brought to a common form (Variant, then the widest string form), then the
// pair of forms picks the node kind.

#include "string_pointer_operators.h"

#include "class_casts.h"
#include "code_pages.h"
#include "constant_expressions.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_parser.h"
#include "expression_services.h"
#include "expression_state.h"
#include "list_literals.h"
#include "memory.h"
#include "name_hash.h"
#include "operator_typing.h"
#include "options.h"
#include "real_types.h"
#include "string_conversions.h"
#include "symbol.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

constexpr std::uint32_t kSpPointerMathSwitch = 0x4000;
constexpr std::uint32_t kSpClassConstraint = 0x04;
constexpr std::uint32_t kSpRecordConstraint = 0x08;
constexpr int kWarnAlwaysFalse = 21;
constexpr int kWarnAlwaysTrue = 22;
constexpr std::uint16_t kSpRawByteCodePage = 0xFFFF;

TypeRecord* SpType(Node* n) { return HookInstantiate(NodeTypeOf(n)); }

std::uint8_t SpForm(Node* n) {
    TypeRecord* t = SpType(n);
    if (!t) return kFormUntyped;
    return t->form == kFormInstantiated ? GenericOfInstance(t)->form : t->form;
}

bool SpConst(Node* n) { return IsConstantNode(n); }
bool SpStringForm(std::uint8_t f) { return f >= kFormShortString && f <= kFormUnicodeString; }
bool SpIntForm(std::uint8_t f) { return f == kFormInteger || f == kFormInt64; }
int SpComparison(std::uint8_t kind) { return kind >= 114 && kind <= 119 ? kind - 114 : -1; }

const char* SpOperatorName(std::uint8_t kind) {
    static const char* const kNames[] = {"&op_Addition",  "&op_Subtraction", "&op_Multiply",  "&op_IntDivide",
                                         "&op_Modulus",   "&op_BitwiseAnd",  "&op_BitwiseOr", "&op_BitwiseXOR",
                                         "&op_LeftShift", "&op_RightShift"};
    static const char* const kComparisons[] = {"&op_Equality",        "&op_Inequality",  "&op_LessThan",
                                               "&op_LessThanOrEqual", "&op_GreaterThan", "&op_GreaterThanOrEqual"};
    if (kind >= 42 && kind <= 51) return kNames[kind - 42];
    if (kind == 103) return "&op_Division";
    int c = SpComparison(kind);
    return c >= 0 ? kComparisons[c] : nullptr;
}

// A zero-based character array facing a pointer, dynamic array or integer: its address.
Node* SpCharArrayAddress(Node* array, Node* other) {
    std::uint8_t of = SpForm(other);
    if (of != kFormPointer && of != kFormDynArray && !SpIntForm(of)) return array;
    TypeRecord* t = SpType(array);
    if (IsZeroBasedCharArray(t)) return TakeVarAddressWithType(array, PCharType());
    if (IsZeroBasedWCharArray(t)) return TakeVarAddressWithType(array, PWCharType());
    return array;
}

Node* SpToVariant(Node* n, TypeRecord* variant) {
    if (SpForm(n) == kFormReal) n = NormalizeReal(n, SpType(n));
    return Cast(n, variant);
}

bool SpWideCharLike(Node* n) {
    TypeRecord* t = SpType(n);
    return t && (t->form == kFormWideChar || IsCharPointerOf(t, kFormWideChar));
}

bool SpStringOrChar(std::uint8_t f) { return f == kFormAnsiChar || f == kFormWideChar || SpStringForm(f); }

// A constant adapted to the string form of the non-constant operand.
Node* SpConstToForm(Node* constant, TypeRecord* target) {
    switch (target->form) {
        case kFormAnsiString: return XStringize(constant, target, 0);
        case kFormShortString: return Stringize(constant);
        case kFormWideString: return WStringize(constant, 0);
        default: return UStringize(constant, 0);
    }
}

bool SpElementTyped(TypeRecord* element) { return element && element->form != kFormUntyped; }

bool SpCharElement(TypeRecord* element) {
    return element && (element->form == kFormAnsiChar || element->form == kFormWideChar);
}

bool SpAllowsArithmetic(TypeRecord* p) {
    TypeRecord* element = p->ptr.baseType;
    return SpCharElement(element) || p->ptr.pointerMath ||
           ((compOptions.featureFlags & kSpPointerMathSwitch) && SpElementTyped(element));
}

Node* SpNode(std::uint8_t kind, TypeRecord* type, Node* left, Node* right) {
    return BuildOperatorNode(kind, type, left, right);
}

Node* SpCastToNativeInt(Node* n) {
    TypeRecord* nativeInt = StdType(kStdNativeInt);
    return NodeTypeOf(n)->size != nativeInt->size ? Cast(n, nativeInt) : n;
}

Node* SpPointerPlusInteger(std::uint8_t kind, Node* pointer, Node* count) {
    TypeRecord* p = SpType(pointer);
    if (!SpAllowsArithmetic(p)) return MakeError(p, SpType(count));
    Node* scaled = SpCastToNativeInt(MakeElemSizeExpr(p->ptr.baseType, SpCastToNativeInt(count)));
    return SpNode(kind, NodeTypeOf(pointer), pointer, scaled);
}

Node* SpPointerPair(std::uint8_t kind, Node* left, Node* right) {
    TypeRecord* lp = SpType(left);
    TypeRecord* rp = SpType(right);
    TypeRecord* le = lp->ptr.baseType;
    TypeRecord* re = rp->ptr.baseType;
    bool accepted = SpCharElement(le) || SpCharElement(re) || (lp->ptr.pointerMath && rp->ptr.pointerMath) ||
                    ((compOptions.featureFlags & kSpPointerMathSwitch) && SpElementTyped(le) && SpElementTyped(re));
    if (!accepted || (kind != 43 && SpComparison(kind) < 0)) return MakeError(lp, rp);
    if (kind != 43) return SpNode(kind, StdType(kStdBoolean), left, right);
    TypeRecord* nativeInt = StdType(kStdNativeInt);
    Node* difference = SpNode(43, nativeInt, left, right);
    TypeRecord* element = SpElementTyped(le) ? le : re;
    if (!element || element->size == 0 || element->size == 1) return difference;
    bool wide = nativeInt->size > 4;
    Node* divisor = wide ? MakeLongConst(nativeInt, element->size) : MakeIntConst(nativeInt, element->size);
    return SpNode(wide ? 73 : 45, nativeInt, difference, divisor);
}

// Both AnsiStrings with differing code pages meet as UnicodeStrings.
void SpAnsiCodePages(Node** left, Node** right) {
    std::uint16_t a = StringTypeCodePage(SpType(*left)), b = StringTypeCodePage(SpType(*right));
    if (a == kSpRawByteCodePage || b == kSpRawByteCodePage) return;
    auto resolved = [](std::uint16_t cp) { return CpResolve(cp ? cp : _ansistr_codepage); };
    if (resolved(a) == resolved(b)) return;
    *left = UStringize(*left, 0);
    *right = UStringize(*right, 0);
}

bool SpTypeOperand(Node* n) {
    if (IsSymbolLeaf(n)) return NodeSym(n)->kind == kSymType;
    return n->kind == kNodeGenericTypeRef;
}

}  // namespace

Node* MakeError(TypeRecord* left, TypeRecord* right) {
    if (left == errorType || right == errorType) return ErrorNode();
    return MakeErr();
}

bool StringLike(TypeRecord* t) {
    if (!t) return false;
    switch (t->form) {
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: return true;
        case kFormPointer: return SpCharElement(t->ptr.baseType);
        case kFormArray: return SpCharElement(t->arr.elementType);
        case kFormDynArray: return false;
        default: return false;
    }
}

Node* HandleOp(std::uint8_t kind, Node* left, Node* right) {
    if (const char* name = SpOperatorName(kind); name && exprParserHooks.resolveOperator) {
        int ambiguous = 0;
        if (Node* call = exprParserHooks.resolveOperator(name, left, right, &ambiguous)) return call;
        if (ambiguous) return ErrorNode();
    }
    if (SpForm(left) == kFormTypeParam || SpForm(right) == kFormTypeParam) return HandleGenericOp(kind, left, right);
    return HandleVariantPCharOrStringOp(kind, left, right);
}

Node* HandleVariantPCharOrStringOp(std::uint8_t kind, Node* left, Node* right) {
    if (SpType(left) == errorType || SpType(right) == errorType) return ErrorNode();
    if (kind == 42 && (IsUntypedListLiteral(left) || IsUntypedListLiteral(right))) {
        if (IsUntypedListLiteral(left) && IsUntypedListLiteral(right)) return ConcatListLiteral(left, right);
        if (IsUntypedListLiteral(left) && SpForm(right) == kFormDynArray)
            return SpNode(150, NodeTypeOf(right), AssCompatDynArrayListLiteral(NodeTypeOf(right), left), right);
        if (SpForm(left) == kFormDynArray && IsUntypedListLiteral(right))
            return SpNode(150, NodeTypeOf(left), left, AssCompatDynArrayListLiteral(NodeTypeOf(left), right));
    }
    // 1. A zero-based character array on the left facing pointer arithmetic.
    left = SpCharArrayAddress(left, right);
    // 2. Variant promotion, the right operand first.
    if (SpForm(left) == kFormVariant && SpForm(right) != kFormVariant && CanCastToVariant(SpType(right)))
        right = SpToVariant(right, SpType(left));
    if (SpForm(right) == kFormVariant && SpForm(left) != kFormVariant && CanCastToVariant(SpType(left)))
        left = SpToVariant(left, SpType(right));
    // 3. Wide characters and wide character pointers facing strings become UnicodeStrings.
    if (SpWideCharLike(left) && SpStringOrChar(SpForm(right))) left = UStringize(left, 1);
    if (SpWideCharLike(right) && SpStringOrChar(SpForm(left))) right = UStringize(right, 1);
    // 4. A constant takes the string form of the variable it faces.
    if (SpConst(right) && !SpConst(left) && SpStringForm(SpForm(left)) && SpStringOrChar(SpForm(right)))
        right = SpConstToForm(right, SpType(left));
    else if (SpConst(left) && !SpConst(right) && SpStringForm(SpForm(right)) && SpStringOrChar(SpForm(left)))
        left = SpConstToForm(left, SpType(right));
    if (SpType(left) == errorType || SpType(right) == errorType) return ErrorNode();
    // 5. UnicodeString wins, then WideString.
    int mode = !SpConst(left) && !SpConst(right) ? 1 : 0;
    for (std::uint8_t wide : {kFormUnicodeString, kFormWideString}) {
        bool l = SpForm(left) == wide, r = SpForm(right) == wide;
        if (l && !r) right = XStringize(right, SpType(left), mode);
        if (r && !l) left = XStringize(left, SpType(right), mode);
        if (SpType(left) == errorType || SpType(right) == errorType) return ErrorNode();
    }
    // 6. AnsiString: a constant short string stays short; anything else becomes an AnsiString.
    if (SpForm(left) == kFormAnsiString) {
        if (SpConst(left) && SpForm(right) == kFormShortString)
            left = Stringize(left);
        else if (SpForm(right) != kFormAnsiString)
            right = LStringize(right, mode);
    }
    if (SpForm(right) == kFormAnsiString) {
        if (SpConst(right) && SpForm(left) == kFormShortString)
            right = Stringize(right);
        else if (SpForm(left) != kFormAnsiString)
            left = LStringize(left, mode);
    }
    if (SpType(left) == errorType || SpType(right) == errorType) return ErrorNode();
    // 7. A zero-based character array on the right facing pointer arithmetic.
    right = SpCharArrayAddress(right, left);

    std::uint8_t lf = SpForm(left), rf = SpForm(right);
    TypeRecord* lt = SpType(left);
    TypeRecord* rt = SpType(right);
    int cmp = SpComparison(kind);
    if (lf == kFormDynArray && rf == kFormDynArray && kind == 42) {
        if (lt != rt && !HookIdenticalTypes(lt, rt)) {
            CompTypeError(lt, rt);
            return ErrorNode();
        }
        return SpNode(150, NodeTypeOf(left), left, right);
    }
    if (SpIntForm(lf) && rf == kFormPointer && kind == 42) return SpPointerPlusInteger(kind, right, left);
    if (lf == kFormPointer && SpIntForm(rf) && (kind == 42 || kind == 43))
        return SpPointerPlusInteger(kind, left, right);
    if (lf == kFormPointer && rf == kFormPointer) return SpPointerPair(kind, left, right);
    if (lf == kFormAnsiString && rf == kFormAnsiString && (kind == 42 || cmp >= 0)) {
        SpAnsiCodePages(&left, &right);
        lf = SpForm(left);
        rf = SpForm(right);
    }
    bool longPair = lf == rf && (lf == kFormAnsiString || lf == kFormWideString || lf == kFormUnicodeString);
    if (longPair && kind == 42) return SpNode(149, NodeTypeOf(left), left, right);
    if (longPair && cmp >= 0) return SpNode(static_cast<std::uint8_t>(136 + cmp), StdType(kStdBoolean), left, right);
    if (lf == kFormVariant && rf == kFormVariant) {
        if (kind >= 42 && kind <= 51) return SpNode(static_cast<std::uint8_t>(kind + 109), lt, left, right);
        if (kind == 103) return SpNode(163, lt, left, right);
        if (cmp >= 0) return SpNode(static_cast<std::uint8_t>(kind + 50), StdType(kStdBoolean), left, right);
        return MakeError(lt, rt);
    }
    if (kind != 42 && cmp < 0) return MakeError(lt, rt);
    if (lf == kFormClass || rf == kFormClass || lf == kFormRecord || rf == kFormRecord) return MakeError(lt, rt);
    return MakeErrorOrStringOp(kind == 42 ? 148 : static_cast<std::uint8_t>(kind + 16), left, right);
}

Node* MakeErrorOrStringOp(std::uint8_t kind, Node* left, Node* right) {
    TypeRecord* lt = SpType(left);
    TypeRecord* rt = SpType(right);
    if (kind >= 130 && kind <= 135 && lt->form == kFormArray && rt->form == kFormArray) {
        TypeRecord* le = lt->arr.elementType;
        TypeRecord* re = rt->arr.elementType;
        bool sameCharacters = le && re && SpCharElement(le) && le->form == re->form;
        if (!sameCharacters || lt->size != rt->size) return MakeErr();
        return SpNode(kind, StdType(kStdBoolean), left, right);
    }
    left = Stringize(left);
    if (left == ErrorNode()) return left;
    right = Stringize(right);
    if (right == ErrorNode()) return right;
    if (kind != 148) return SpNode(kind, StdType(kStdBoolean), left, right);
    std::int32_t ls = NodeTypeOf(left)->size, rs = NodeTypeOf(right)->size;
    std::int32_t size = ls < 0 || rs < 0 ? 255 : ls + rs - 1;
    // Too long for a short string, or two constants: the concatenation is done on AnsiStrings.
    if ((SpConst(left) && SpConst(right)) || size >= 256) {
        left = LStringize(left, 0);
        right = LStringize(right, 0);
        return SpNode(149, AnsiStringType(), left, right);
    }
    return SpNode(148, NewExprStringType(size), left, right);
}

bool SameObjectConstraints(TypeRecord* a, TypeRecord* b) {
    if (!a || !b || a->form != kFormTypeParam || b->form != kFormTypeParam) InternalError("E", kESameObjectConstraints);
    if (!a->param.constraints || !b->param.constraints) return false;
    TypeRecord* first = nullptr;
    for (TypeList* c = a->param.constraints; c && !first; c = c->next) {
        std::uint8_t f = GenericOfInstance(c->type)->form;
        if (f == kFormClass || f == kFormObject) first = c->type;
    }
    if (!first) return false;
    for (TypeList* c = b->param.constraints; c; c = c->next)
        if (c->type == first) return true;
    return false;
}

Node* HandleGenericOp(std::uint8_t kind, Node* left, Node* right) {
    TypeRecord* lt = SpType(left);
    TypeRecord* rt = SpType(right);
    if (kind != 114 && kind != 115) return MakeError(lt, rt);
    auto node = [&] { return SpNode(kind, StdType(kStdBoolean), left, right); };
    bool lp = lt && lt->form == kFormTypeParam, rp = rt && rt->form == kFormTypeParam;
    auto referenceParam = [](TypeRecord* p) {
        return (p->param.flags & kSpClassConstraint) ||
               (expressionServices.hasAnyReferenceConstraint && expressionServices.hasAnyReferenceConstraint(p));
    };
    if (lp && rp) {
        std::uint32_t kinds = kSpClassConstraint | kSpRecordConstraint;
        if ((lt->param.flags & kinds) == (rt->param.flags & kinds) &&
            ((lt->param.flags & kSpClassConstraint) || SameObjectConstraints(lt, rt)))
            return node();
        return MakeError(lt, rt);
    }
    TypeRecord* param = lp ? lt : rt;
    Node* paramNode = lp ? left : right;
    Node* other = lp ? right : left;
    TypeRecord* otherType = lp ? rt : lt;
    if (IsNil(other)) return referenceParam(param) ? node() : MakeError(lt, rt);
    if (SpTypeOperand(paramNode) && otherType && otherType->form == kFormClassRef) {
        if ((param->param.flags & kSpClassConstraint) || IsDerived(param, otherType) || IsDerived(otherType, param))
            return node();
    }
    return MakeError(lt, rt);
}

Node* MakeIntMul(Node* e, std::int32_t n) {
    if (n == 1) return e;
    TypeRecord* t = NodeTypeOf(e);
    bool wide = t->form == kFormInt64;
    TypeRecord* constantType = StdType(commonArithTypeTab[t->ord.rangeMask]);
    Node* factor = wide ? MakeLongConst(constantType, n) : MakeIntConst(constantType, n);
    return SpNode(wide ? 72 : 44, t, e, factor);
}

Node* MakeElemSizeExpr(TypeRecord* element, Node* count) {
    // The element's size is known here: every element type the expressions reach has its size.
    std::int32_t size = element ? element->size : 1;
    TypeRecord* countType = NodeTypeOf(count);
    std::int64_t one = 0;
    if (OrdinalConstantValue(count, &one) && one == 1) {
        Node* sizeNode = MakeIntConst(StdType(kStdInteger), size);
        return sizeNode->type->size != countType->size ? Cast(sizeNode, countType) : sizeNode;
    }
    return MakeIntMul(count, size);
}

void CheckConstCompare(TokenCode op, TypeRecord* t, Node* constant) {
    int cmp = ComparisonKindIndex(op);
    std::int64_t v = 0;
    if (cmp < 0 || !t || !(typeDesc[t->form] & kTdOrdinal) || !OrdinalConstantValue(constant, &v)) return;
    TypeRecord* range = StdType(commonRelopTypeTab[t->ord.rangeMask]);
    std::int64_t low = range->ord.low, high = range->ord.high;
    // Per comparison (= <> < <= > >=): 1 always true, -1 always false, 0 no warning.
    static const int kAtHigh[6] = {0, 0, 0, 1, -1, 0};
    static const int kAboveHigh[6] = {-1, 1, 1, 1, -1, -1};
    static const int kAtLow[6] = {0, 0, -1, 0, 0, 1};
    static const int kBelowLow[6] = {-1, 1, -1, -1, 1, 1};
    // The range of UInt64 runs from 0 to the top of the 64 bits, past every signed value: its
    // bounds and the constant are ordered as unsigned numbers there.
    const bool unsignedRange = low >= 0 && high < 0;
    const auto above = [&](std::int64_t a, std::int64_t b) {
        return unsignedRange ? static_cast<std::uint64_t>(a) > static_cast<std::uint64_t>(b) : a > b;
    };
    const int* row = nullptr;
    if (above(v, high))
        row = kAboveHigh;
    else if (v == high)
        row = kAtHigh;
    else if (above(low, v))
        row = kBelowLow;
    else if (v == low)
        row = kAtLow;
    if (!row || row[cmp] == 0) return;
    Warn(row[cmp] > 0 ? kWarnAlwaysTrue : kWarnAlwaysFalse);
}

Node* MakeLoadResStringExpr(Symbol* resourceString) {
    Symbol* routine = ImportFromSystem(HashName("LoadResString"), "LoadResString");
    if (!routine || routine->kind < kSymProc || routine->kind > kSymExternalProc) InternalError("E", kELoadResString);
    TypeRecord* result = ExprGetProcResultType(routine->type);
    return MakeOp(kNodeCall, result, SymNode(routine), MakeArgList1(TakeAddress(SymNode(resourceString))));
}

Node* MakeGuidConst(const std::uint8_t* bytes) { return MakeConstNode(TGuidType(), ExprDupMem(bytes, 16)); }
