// Open-array arguments: the data passed (an address, or a dynamic array's value) with the high
// bound beside it, the array constructor [...] that may stand for one, and the items of an
// array of const typed for the variant record they become.

#include "assignment_compatibility.h"
#include "constant_expressions.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_insight.h"
#include "expression_parser.h"
#include "expression_services.h"
#include "expression_state.h"
#include "field_access.h"
#include "message_ids.h"
#include "options.h"
#include "parameter_passing.h"
#include "real_types.h"
#include "routine_flags.h"
#include "scanner.h"
#include "scanner_state.h"
#include "string_conversions.h"
#include "tamblor_context.h"
#include "symbol.h"
#include "symbol_names.h"
#include "tree_nodes.h"
#include "type_queries.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

constexpr std::int32_t kMsgOaIncompatible = ErrId(92);    // E2010
constexpr std::int32_t kMsgOaConstantArg = ErrId(274);    // E2192
constexpr std::int32_t kMsgOaBadVarRecItem = ErrId(232);  // E2150
constexpr std::uint8_t kNodeOaStdCall = 172;

// What an open-array argument turned into.
struct OaPassing {
    Node* data = nullptr;
    Node* bound = nullptr;
    TypeRecord* passedType = nullptr;  // what the data's address points at
    // Cleared for a dynamic array, whose value is passed as it stands instead of its address.
    bool byAddress = true;
    bool failed = false;  // reported: the address is taken without further checks
};

Node* OaIntConst(std::int64_t v) { return MakeIntConst(StdType(kStdInteger), static_cast<std::int32_t>(v)); }

bool OaIsSliceCall(Node* e) {
    if (IsSymbolLeaf(e) || e->kind != kNodeCall || !e->op1 || !IsSymbolLeaf(e->op1)) return false;
    Symbol* s = NodeSym(e->op1);
    // Both argument cells must be present, because PassOpenArray reads the array from the first
    // and the count from the second without further tests.
    return s->kind == kSymStdProc && s->value == static_cast<std::uint64_t>(kStdRoutineSlice) && e->op2 && e->op2->op2;
}

bool OaIsStdCall(Node* e) { return !IsSymbolLeaf(e) && e->kind == kNodeOaStdCall; }

std::int64_t OaElementCount(TypeRecord* array) {
    TypeRecord* index = array->arr.indexType;
    // The count includes both ends: an index of 3..7 gives 5. An array without an index type
    // counts as 0.
    return index ? index->ord.high - index->ord.low + 1 : 0;
}

// The element type of an argument of the form of t: a string's characters, an array's elements.
TypeRecord* OaArgElement(TypeRecord* s) {
    // A dynamic array keeps its element type behind arrayType. When that is missing the result is
    // null, which Fits turns down.
    if (s->form == kFormDynArray)
        return s->dyn.arrayType ? HookInstantiate(s->dyn.arrayType->arr.elementType) : nullptr;
    return HookInstantiate(s->arr.elementType);
}

struct OaFormal {
    TypeRecord* type;
    TypeRecord* element;
    bool genericElement;  // a type parameter of a generic routine

    bool Fits(TypeRecord* argElement) const {
        if (!argElement) return false;
        if (IdenticalTypes(element, argElement)) return true;
        // For a type parameter the element types need not be identical; assignment compatibility
        // is enough.
        return genericElement && IsAssCompat(element, argElement, nullptr);
    }
    // An argument of the formal's own form whose elements fit.
    bool SameForm(TypeRecord* s) const {
        if (s->form != type->form) return false;
        // For a short string the form alone decides; arrays must also have fitting elements.
        return type->form == kFormShortString || Fits(OaArgElement(s));
    }
};

// count - 1, checked against the array when the count is constant, range-checked under {$R+}
// otherwise.
Node* OaSliceBound(TypeRecord* array, Node* count) {
    // An open array has a negative size, so its length is unknown here and neither check below
    // applies to it.
    bool fixed = array->size >= 0 && array->form == kFormArray;
    if (IsConstantNode(count)) {
        std::int64_t n = GetInt64Value(count);
        // A count equal to the length is accepted: for an array of 5, a count of 5 gives bound 4,
        // while 6 is an error. The bound is still built after the error, so the argument list
        // stays complete.
        if (fixed && n > OaElementCount(array)) Error(kMsgSubrangeBounds);
        return OaIntConst(n - 1);
    }
    Node* bound = MakeOp(kNodeSub, StdType(kStdInteger), count, OaIntConst(1));
    if (!fixed || !compOptions.switches['R' - 'A']) return bound;
    // The bound counts from 0: a non-zero-based array is checked against a range of its length.
    TypeRecord* index = array->arr.indexType;
    // For array[3..7] a count of 5 gives bound 4, which is valid although a count of 3 gives 2,
    // outside 3..7. The check therefore uses the index type of a zero-based array of 5 elements.
    if (index->ord.low != 0)
        index = ZeroBasedCharArrayType(static_cast<std::int32_t>(OaElementCount(array)), StdType(kStdInteger))
                    ->arr.indexType;
    Node* checked = MakeOp(kNodeRangeCheck, index, bound, nullptr);
    checked->valueFlags = kValYields;
    checked->nodeFlags = kSliceBoundChecked;
    return checked;
}

Node* OaSaveShared(TypeRecord* type, Symbol* temp, Node* value) {
    // Two of these nodes with the same temporary stand for one computation, so both uses must be
    // given the same temp and the same value.
    Node* n = MakeOp(kNodeCommonSub, type, SymNode(temp), value);
    n->spare = kSharedSaveMark;
    return n;
}

Node* OaDynArrayHigh(Node* value) {
    if (parameterPassingServices.callDynArrayHigh) return parameterPassingServices.callDynArrayHigh(value);
    return MakeOp(kNodeOaStdCall, StdType(kStdInteger), nullptr, MakeArgList1(value));
}

void OaIncompatible(OaPassing& p, TypeRecord* t, TypeRecord* s) {
    Error(kMsgOaIncompatible, GetTypeName(t), GetTypeName(s));
    // The bound of 1 is a filler that keeps the pair of data and bound complete after an error;
    // failed tells OaAddress to skip the typed address.
    p.bound = OaIntConst(1);
    p.failed = true;
}

// The high bound and the form of passing of each kind of argument.
OaPassing OaClassify(const OaFormal& f, Node* e, Node* count) {
    // The cases are tried in order and the first match wins: a Slice count, a single element, the
    // formal's own form, characters, a dynamic array, then a value compatible with a type
    // parameter.
    OaPassing p;
    p.data = e;
    TypeRecord* s = HookInstantiate(NodeTypeOf(e));
    p.passedType = s;
    // An argument that already has the error type fails without a second message.
    if (!s || s == errorType) {
        p.bound = OaIntConst(1);
        p.failed = true;
        return p;
    }
    if (count) {
        if (f.SameForm(s))
            p.bound = OaSliceBound(s, count);
        else
            OaIncompatible(p, f.type, s);
        return p;
    }
    // A variable of the element type is passed as an array of one, so its high bound is 0.
    if (IdenticalTypes(f.element, s)) {
        p.bound = OaIntConst(0);
        return p;
    }
    if (f.SameForm(s)) {
        // A negative size marks an argument that is itself an open parameter. Its length is known
        // at run time through the symbol on its index type, and the address is typed by the
        // element because the array has no fixed size.
        if (s->size < 0) {
            // An open argument passes its own hidden high bound and its elements.
            Symbol* high = s->arr.indexType ? s->arr.indexType->typeSym : nullptr;
            p.bound = high ? SymNode(high) : OaIntConst(0);
            p.passedType = OaArgElement(s);
        } else {
            // A short string's size includes its length byte, so string[10] has size 11 and bound
            // 10. An array indexed 3..7 has 5 elements and bound 4.
            p.bound = OaIntConst(s->form == kFormShortString ? s->size - 1 : OaElementCount(s) - 1);
        }
        return p;
    }
    std::uint8_t ef = f.element->form;
    if (f.type->form == kFormArray && (ef == kFormAnsiChar || ef == kFormWideChar) && s->form != kFormDynArray) {
        // The cast may fail with or without an error message. Comparing the error count tells the
        // two apart: after a message the argument is marked failed, otherwise the later cases
        // still get their turn.
        std::int32_t before = errCnt;
        Node* chars = CastToArrayOfChar(e, f.type);
        if (chars != ErrorNode() && NodeTypeOf(chars)->form == kFormArray) {
            p.data = chars;
            p.passedType = NodeTypeOf(chars);
            p.bound = OaIntConst(OaElementCount(p.passedType) - 1);
            return p;
        }
        if (errCnt != before) {
            p.bound = OaIntConst(1);
            p.failed = true;
            return p;
        }
    }
    if (s->form == kFormDynArray && f.Fits(OaArgElement(s))) {
        p.byAddress = false;
        // A plain symbol can be read twice without harm. Another expression, such as a function
        // call, would run twice, once for the data and once for the bound.
        if (IsSymbolLeaf(e)) {
            p.bound = OaDynArrayHigh(e);
        } else {
            // Computed once: the value and its High read one pointer-sized temporary.
            Symbol* temp = defExprCallBack.newTemp(&defExprCallBack, StdType(kStdPointer));
            p.data = OaSaveShared(s, temp, e);
            p.bound = OaDynArrayHigh(OaSaveShared(s, temp, e));
        }
        return p;
    }
    // A single value that converts to the type parameter passes as one element.
    // FixGenericOpenArrayExpr can wrap it in a constructor once the type argument is known.
    if (f.genericElement && s->size >= 0 && IsAssCompat(f.element, s, e)) {
        p.bound = OaIntConst(0);
        return p;
    }
    OaIncompatible(p, f.type, s);
    return p;
}

// The address of the data, typed as a pointer to what is passed.
Node* OaAddress(const OaPassing& p, bool varFormal) {
    if (p.failed) {
        // After a reported error a plain untyped pointer is enough, and TakeVarAddressWithType is
        // not called on an argument already refused.
        Node* n = MakeOp(kNodeAddressOf, StdType(kStdPointer), p.data, nullptr);
        n->valueFlags = kValYields;
        return n;
    }
    Node* e = p.data;
    // The result of such a call is first stored in a temporary, which gives the address something
    // to point at. The sequence node makes the assignment run before the temporary is used.
    if (OaIsStdCall(e) && !varFormal) {
        Symbol* temp = defExprCallBack.newTemp(&defExprCallBack, p.passedType);
        Node* assign = HookMakeAssign(SymNode(temp), e);
        assign->nodeFlags |= kAccessTempAssign;
        e = NewSeqNode(assign, SymNode(temp));
    }
    return TakeVarAddressWithType(e, MakePointerType(p.passedType, nullptr));
}

bool OaIsVarRecElement(TypeRecord* elem) { return elem && elem->typeSym && IsTVarRecSym(elem->typeSym); }

Node* OaBadItem() {
    Error(kMsgOaBadVarRecItem);
    return ErrorNode();
}

// An item of an array of const as the variant record takes it.
Node* OaVarRecItem(Node* item) {
    TypeRecord* t = NodeTypeOf(item);
    // Items without a usable type go through unchanged, so a faulty item is not reported again as
    // a bad variant record item.
    if (!t || t == errorType) return item;
    switch (t->form) {
        case kFormBoolean: return (t->ord.rangeMask & kRangeShortInt) ? item : Cast(item, StdType(kStdBoolean));
        // Smaller integers, such as a Byte, are widened to Integer; an unsigned type of 4 bytes
        // stays as it is.
        case kFormInteger: return t->size == 4 ? item : Cast(item, StdType(kStdInteger));
        case kFormProcedure: return (t->proc.routineFlags & kProcFlagAnonymous) ? item : OaBadItem();
        case kFormReal: {
            TypeRecord* standard = StdType(kStdExtended);
            // A real with scale below 1 becomes Extended unless it already has that subtype. With
            // a scale of 1 or more, a constant goes to Extended and a run-time value to Currency.
            if (t->real.scale < 1) return t->real.subtype == standard->real.subtype ? item : CastReal(item, standard);
            return CastReal(item, IsConstantNode(item) ? standard : StdType(kStdCurrency));
        }
        case kFormArray:
            // A zero-based character array travels as a pointer to its first character; arrays
            // with another base or element are refused.
            if (IsZeroBasedArrayOf(t, kFormAnsiChar)) return TakeVarAddressWithType(item, PCharType());
            if (IsZeroBasedArrayOf(t, kFormWideChar)) return TakeVarAddressWithType(item, PWCharType());
            return OaBadItem();
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormInt64:
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormInterface:
        case kFormVariant: return item;
        default: return OaBadItem();
    }
}

void OaInsightPoint() {
    if (token.code == tTamblorPoint && CodeInsightMode()) TamblorExpr();
}

}  // namespace

bool IsZeroBasedArrayOf(TypeRecord* t, std::uint8_t charForm) {
    // The arr fields are read without looking at the form, so the caller must pass an array type.
    // The size test keeps out open arrays.
    return t->size >= 0 && t->arr.indexType && t->arr.indexType->ord.low == 0 && t->arr.elementType &&
           t->arr.elementType->form == charForm;
}

Node** PassOpenArray(Node** link, Symbol* /*formal*/, TypeRecord* t, std::uint8_t varFlags, Node* e) {
    // A null e means the argument has not been parsed yet. The bracket is consumed here because
    // OpenArrayConstructor expects to start at the first item or at the closing bracket.
    if (!e) {
        if (token.code == tLBracket) {
            Scan();
            e = OpenArrayConstructor(t->arr.elementType);
        } else if (Node* slice = ParseSliceIntoFakeCall()) {
            e = slice;
        } else {
            e = Expr(ctxExpr);
        }
    }
    Node* count = nullptr;
    if (OaIsSliceCall(e)) {
        // Slice(a, n) is taken apart: a becomes the argument and n its count, so the checks below
        // apply to a itself.
        count = e->op2->op2->op1;
        e = e->op2->op1;
    }

    bool varFormal = (varFlags & kParamNotConst) != 0;
    // A var or out formal needs something that can be written to. An argument of the error type is
    // skipped to avoid a second message, and a standard call gets past the assignability test.
    if (varFormal && NodeTypeOf(e) != errorType) {
        if (IsConstantNode(e))
            Error(kMsgOaConstantArg);
        else if (!(NodeValueFlags(e) & kValAssignable) && !OaIsStdCall(e))
            NotVarPassable(e);
    }

    if (t->form != kFormArray && t->form != kFormShortString) InternalError("E", kEOpenArrayFormalForm);
    OaFormal f{t, HookInstantiate(t->arr.elementType), false};
    f.genericElement = f.element && f.element->form == kFormTypeParam;

    OaPassing p = OaClassify(f, e, count);
    Node* data = p.byAddress ? OaAddress(p, varFormal) : p.data;

    // One open-array formal fills two argument cells, the data first and its high bound right
    // after it. Code that walks the list must step over both.
    Node* dataCell = MakeArgNode(data, nullptr);
    if (varFlags & kParamOut) dataCell->nodeFlags |= kArgCellOut;
    Node* boundCell = MakeArgNode(p.bound, nullptr);
    boundCell->type = StdType(kStdInteger);
    dataCell->op2 = boundCell;
    *link = dataCell;
    // The caller gets the link behind the bound cell, where the next argument is to be attached.
    return &boundCell->op2;
}

Node* OpenArrayConstructor(TypeRecord* elem) {
    TamblorConstructorMode insight;
    bool varRec = OaIsVarRecElement(elem);
    int mode = elem && elem->form == kFormTypeParam ? 1 : 0;
    // When the elements are routine values, the items are parsed in the context for such values
    // instead of as ordinary expressions.
    std::uint8_t context = IsRoutineValueType(HookInstantiate(elem)) ? ctxProcValue : ctxExpr;
    Node* items = nullptr;
    Node** link = &items;
    // An empty constructor [] skips the loop and leaves a null item list with a count of 0.
    if (token.code != tRBracket) {
        for (;;) {
            OaInsightPoint();
            Node* item = Expr(context);
            item = varRec ? OaVarRecItem(item) : AssCompatEx(elem, item, mode);
            Node* cell = MakeArgNode(item, nullptr);
            *link = cell;
            link = &cell->op2;
            OaInsightPoint();
            if (token.code != tComma) break;
            Scan();
        }
    }
    if (token.code == tRBracket)
        Scan();
    else if (Skip(tRBracket, cRBracket | cRParen | cSemicolon) & cRBracket)
        Scan();
    return MakeOpenArrayConstructorNode(elem, items);
}

Node* MakeOpenArrayConstructorNode(TypeRecord* elem, Node* items) {
    std::int32_t n = 0;
    for (Node* c = items; c; c = c->op2) ++n;
    // The type is built from the number of items, so three items give a zero-based array of 3, and
    // OaClassify later derives the bound 2 from it.
    Node* node = MakeOp(kNodeListLiteral, ZeroBasedCharArrayType(n, elem), items, nullptr);
    node->valueFlags = kValYields;
    return node;
}
