// Class operators: each operator entry of the directive table carries the check of its parameter
// count and rules; the check counts the parameters of the declaring type (a generic type's
// instance over its own parameters counts as the type) and reports the first rule broken.

#include "class_operators.h"

#include "diagnostics.h"
#include "directive_words.h"
#include "display_names.h"
#include "lookup_services.h"
#include "method_lists.h"
#include "name_hash.h"
#include "standard_names.h"
#include "symbol.h"
#include "symbol_names.h"
#include "type_compatibility.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kMsgParameterCount = ErrId(599);    // E2517
constexpr std::int32_t kMsgNoDeclaringType = ErrId(600);   // E2518
constexpr std::int32_t kMsgResultNotFirst = ErrId(601);    // E2519
constexpr std::int32_t kMsgResultNotBoolean = ErrId(602);  // E2520
constexpr std::int32_t kMsgConversionSide = ErrId(603);    // E2521
constexpr std::int32_t kMsgToAncestor = ErrId(604);        // E2522
constexpr std::int32_t kMsgToDerived = ErrId(605);         // E2523

// An operator's internal name is the standard name this many places after its directive code.
constexpr int kStdNameOffset = 17;

using Verifier = void (*)(int code, TypeRecord* declaringType, TypeRecord* routineType);

void VerifyOpParam1(int code, TypeRecord* d, TypeRecord* r) { VerifyOpParamsCore(code, 1, 0, d, r); }
void VerifyOpParam1c(int code, TypeRecord* d, TypeRecord* r) { VerifyOpParamsCore(code, 1, kOperatorConversion, d, r); }
void VerifyOpParam1d(int code, TypeRecord* d, TypeRecord* r) {
    VerifyOpParamsCore(code, 1, kOperatorResultLikeFirst, d, r);
}
void VerifyOpParam1b(int code, TypeRecord* d, TypeRecord* r) {
    VerifyOpParamsCore(code, 1, kOperatorBooleanResult, d, r);
}
void VerifyOpParam2(int code, TypeRecord* d, TypeRecord* r) { VerifyOpParamsCore(code, 2, 0, d, r); }
void VerifyOpParam2d(int code, TypeRecord* d, TypeRecord* r) {
    VerifyOpParamsCore(code, 2, kOperatorResultLikeFirst, d, r);
}

// The checks of codes 59 (Explicit) to 93 (In), in code order.
constexpr Verifier kVerifiers[] = {
    VerifyOpParam1c,  // Explicit
    VerifyOpParam1c,  // Implicit
    VerifyOpParam2,   // Add
    VerifyOpParam2,   // Subtract
    VerifyOpParam2,   // Multiply
    VerifyOpParam2,   // Divide
    VerifyOpParam2,   // Modulus
    VerifyOpParam2,   // LogicalAnd
    VerifyOpParam2,   // LogicalOr
    VerifyOpParam2,   // LogicalXor
    VerifyOpParam2,   // LeftShift
    VerifyOpParam2,   // RightShift
    VerifyOpParam2,   // BitwiseAnd
    VerifyOpParam2,   // BitwiseOr
    VerifyOpParam2,   // Equal
    VerifyOpParam2,   // GreaterThan
    VerifyOpParam2,   // LessThan
    VerifyOpParam2,   // NotEqual
    VerifyOpParam2,   // GreaterThanOrEqual
    VerifyOpParam2,   // LessThanOrEqual
    VerifyOpParam1d,  // Inc
    VerifyOpParam1d,  // Dec
    VerifyOpParam1,   // Negative
    VerifyOpParam1,   // Positive
    VerifyOpParam1,   // LogicalNot
    VerifyOpParam2,   // BitwiseXor
    VerifyOpParam1,   // OnesComplement
    VerifyOpParam1,   // Trunc
    VerifyOpParam1,   // Round
    VerifyOpParam2,   // IntDivide
    VerifyOpParam1b,  // True
    VerifyOpParam1b,  // False
    VerifyOpParam2d,  // Include
    VerifyOpParam2d,  // Exclude
    VerifyOpParam2,   // In
};
static_assert(sizeof kVerifiers / sizeof kVerifiers[0] == kDirOperatorIn - kDirOperatorFirst + 1);

bool IsParameter(const Symbol* p) { return p && (p->kind == kSymValParam || p->kind == kSymVarParam); }

// The same type: one record, or one type symbol, or two generic-shaped types the generics
// engine finds identical.
bool Identical(TypeRecord* a, TypeRecord* b) {
    if (!a || !b) return false;
    if (a == b) return true;
    // An instance may carry its generic type's symbol; only its arguments tell it apart.
    if (a->form != kFormInstantiated && b->form != kFormInstantiated && a->typeSym && a->typeSym == b->typeSym)
        return true;
    if ((IsGenericShaped(a) || IsGenericShaped(b)) && typeCheckServices.identicalInstantiatedTypes)
        return typeCheckServices.identicalInstantiatedTypes(a, b, nullptr, nullptr) != 0;
    return false;
}

// The type parameter at position of the declaring type, else of the nearest enclosing type that
// has one there.
bool IsOwnParameterAt(TypeRecord* declaringType, int position, TypeRecord* argument) {
    for (TypeRecord* t = declaringType; t; t = t->outerType) {
        if (!possibleGenericType[t->form]) continue;
        Symbol* p = t->gen.typeParams;
        for (int i = 0; p && i < position; ++i) p = p->next;
        if (p && Identical(argument, p->type)) return true;
    }
    return false;
}

// The declaring type itself, or its instance whose arguments are its own parameters in place.
bool IsDeclaringType(TypeRecord* type, TypeRecord* declaringType) {
    if (Identical(type, declaringType)) return true;
    if (!type || type->form != kFormInstantiated || type->gen.genericType != declaringType) return false;
    int position = 0;
    for (TypeList* a = type->gen.typeArgs; a; a = a->next, ++position)
        if (!IsOwnParameterAt(declaringType, position, a->type)) return false;
    return true;
}

// A conversion between a class and its ancestor or descendant: reports it and returns true.
bool ConvertsAlongAncestry(int code, TypeRecord* other, TypeRecord* declaringType) {
    if (!other || other->form == kFormClassRef || IsDeclaringType(other, declaringType)) return false;
    if (TypeIsDerived(declaringType, other)) {
        Error(kMsgToAncestor, GetDirName(code));
        return true;
    }
    if (TypeIsDerived(other, declaringType)) {
        Error(kMsgToDerived, GetDirName(code));
        return true;
    }
    return false;
}

void VerifyMemberOperator(Symbol* method, TypeRecord* type) {
    int code = OperatorCodeOfMemberName(method->hash, method->name);
    if (code && method->type && method->type->form == kFormProcedure) VerifyOpParams(code, type, method->type);
}

const char* MemberOperatorDeclName(Symbol* member) { return GetOperatorDeclName(member->hash, member->name); }

}  // namespace

void VerifyOpParams(int code, TypeRecord* declaringType, TypeRecord* routineType) {
    if (code < kDirOperatorFirst || code > kDirOperatorIn) return;
    kVerifiers[code - kDirOperatorFirst](code, declaringType, routineType);
}

void VerifyOpParamsCore(int code, int count, int mask, TypeRecord* declaringType, TypeRecord* routineType) {
    const char* name = GetDirName(code);
    if (routineType->proc.requiredCount != count || routineType->proc.paramCount != count) {
        Error(kMsgParameterCount, name, count);
        return;
    }
    if (declaringType->form == kFormHelper && declaringType->st.cls.extendedType)
        declaringType = declaringType->st.cls.extendedType;
    std::int32_t uses = CountUsesOfDeclaringGenericTypeInMethodParameters(declaringType, routineType);
    TypeRecord* result = routineType->proc.resultType;
    Symbol* first = IsParameter(routineType->proc.params) ? routineType->proc.params : nullptr;
    if (mask & kOperatorConversion) {
        bool resultIsDeclaring = IsDeclaringType(result, declaringType);
        if (!((uses == 1 && !resultIsDeclaring) || (uses == 0 && resultIsDeclaring))) {
            OperatorAndTypeError(kMsgConversionSide, name, declaringType);
            return;
        }
        if (declaringType->form != kFormRecord) {
            if (ConvertsAlongAncestry(code, result, declaringType)) return;
            if (first && ConvertsAlongAncestry(code, first->type, declaringType)) return;
        }
    } else if (uses == 0) {
        OperatorAndTypeError(kMsgNoDeclaringType, name, declaringType);
        return;
    }
    if ((mask & kOperatorResultLikeFirst) && !(first && Identical(first->type, result))) {
        Error(kMsgResultNotFirst, name);
        return;
    }
    if ((mask & kOperatorBooleanResult) && !(result && result->form == kFormBoolean)) Error(kMsgResultNotBoolean, name);
}

int OperatorCodeOfMemberName(std::uint8_t hash, const char* name) {
    for (int code = kDirOperatorFirst; code <= kDirOperatorIn; ++code) {
        int n = code + kStdNameOffset;
        if (stdHashList[n] == hash && NameCmp(stdNameList[n], name) == 0) return code;
    }
    return 0;
}

const char* GetOperatorDeclName(std::uint8_t hash, const char* internalName) {
    int code = OperatorCodeOfMemberName(hash, internalName);
    return code ? GetDirName(code) : nullptr;
}

std::int32_t CountUsesOfDeclaringGenericTypeInMethodParameters(TypeRecord* declaringType, TypeRecord* routineType) {
    std::int32_t uses = 0;
    for (Symbol* p = routineType->proc.params; IsParameter(p); p = p->next)
        if (IsDeclaringType(p->type, declaringType)) ++uses;
    return uses;
}

void InstallClassOperators() {
    for (int code = kDirOperatorFirst; code <= kDirOperatorIn; ++code)
        dirTab[code - 1].verifier = kVerifiers[code - kDirOperatorFirst];
    methodListServices.verifyOperatorParams = VerifyMemberOperator;
    nameServices.operatorDeclName = MemberOperatorDeclName;
}
