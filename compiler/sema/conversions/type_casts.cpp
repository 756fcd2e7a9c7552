// Cast and its two forms: the conversion node and the reinterpretation of memory.

#include "type_conversions.h"

#include "constant_folding.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_services.h"
#include "expression_state.h"
#include "expression_values.h"
#include "field_access.h"
#include "memory.h"
#include "message_ids.h"
#include "symbol_names.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Gives an expression a new type by the cheapest form that suits it. Cast first tries to change a
// constant or a widening conversion in place, then to view the same memory through MakeFieldCast,
// and otherwise builds a node with MakeCastExpr, which folds constants. Value flags steer these
// choices and are passed on to the new nodes. The node handed in may be altered, so callers must
// go on with the returned one.
constexpr int kWarnUnsafeTypecast = 48;
constexpr int kWarnUnsafeCode = 47;

// While the hook is unset, no type parameter counts as a reference.
bool IsCastReferenceTypeParam(TypeRecord* t) {
    return t->form == kFormTypeParam && expressionServices.hasAnyReferenceConstraint &&
           expressionServices.hasAnyReferenceConstraint(t);
}

// Ordinal, pointer-like and routine forms, or a type parameter known to be a reference.
bool IsCastRetypableForm(TypeRecord* t) { return t->form <= kFormProcedure || IsCastReferenceTypeParam(t); }

// Windows-style Booleans share the Boolean form and are told apart by their full 32-bit range.
bool IsCastWindowsBool(const TypeRecord* t) {
    return t && t->form == kFormBoolean && t->ord.low == -2147483648LL && t->ord.high == 2147483647LL;
}

// A conversion node that only widens its operand may take another type of the same kind.
// A conversion of a Windows-style Boolean to a Boolean normalises the value; it stays.
bool IsCastWideningConversion(Node* e) {
    if (IsSymbolLeaf(e) || e->kind != kNodeConvert) return false;
    TypeRecord* operand = NodeTypeOf(e->op1);
    // Equal size still counts as widening, since no bits are dropped.
    if (!operand || !e->type || e->type->size < operand->size) return false;
    return !(IsCastWindowsBool(operand) && e->type->form == kFormBoolean);
}

// Constants of up to 4 bytes live in ivalue, larger ones in an 8-byte cell behind value, where
// null reads as 0. If both types are larger, the cell stays and only the type changes.
void CastRetypeConstant(Node* e, TypeRecord* q, TypeRecord* t) {
    if (t->size <= 4) {
        std::int32_t v = q->size > 4 ? (e->value ? static_cast<std::int32_t>(*static_cast<std::int64_t*>(e->value)) : 0)
                                     : static_cast<std::int32_t>(e->ivalue);
        e->ivalue = NarrowIntConst(t, v);
    } else if (q->size <= 4 && static_cast<std::int32_t>(e->ivalue) != 0) {
        auto low = static_cast<std::uint32_t>(e->ivalue);
        // Bit 0x10 of the range mask selects sign extension: 0xFFFFFFFF becomes -1 from Integer
        // but 4294967295 from Cardinal. Untyped sources are extended with zeros.
        std::int64_t wide = (q->form != kFormUntyped && (typeDesc[q->form] & kTdOrdinal) && (q->ord.rangeMask & 0x10))
                                ? static_cast<std::int64_t>(static_cast<std::int32_t>(low))
                                : static_cast<std::int64_t>(low);
        e->value = MakeLong(wide);
    } else if (q->size <= 4) {
        e->value = nullptr;
    }
    e->type = t;
}

bool IsCastPointerLikeForm(std::uint8_t form) {
    return form == kFormDynArray || form == kFormClass || form == kFormClassRef || form == kFormInterface;
}

bool IsCastStringOrVariantForm(std::uint8_t form) {
    return (form >= kFormShortString && form <= kFormUnicodeString) || form == kFormVariant;
}

// An instance is judged by its generic type. Interfaces with flag 0x40 count as routine values
// too.
bool IsCastRoutineValueType(TypeRecord* t) {
    if (!t) return false;
    TypeRecord* base = t->form == kFormInstantiated && t->gen.genericType ? t->gen.genericType : t;
    if (base->form == kFormProcedure) return true;
    return base->form == kFormInterface && (base->st.intf.intfFlags & 0x40);
}

}  // namespace

std::uint8_t NodeValueFlags(const Node* n) {
    if (!n) return 0;
    if (!IsSymbolLeaf(n)) return n->valueFlags;
    switch (n->kind) {
        case kSymVar:
        case kSymValParam: {
            // A variable's flag byte holds its value flags: a loop takes the assignable bit away
            // from its control variable while the body is parsed, and a with statement from the
            // record it holds in a temporary. A symbol entered without value flags is a plain
            // variable.
            std::uint8_t own = NodeSym(const_cast<Node*>(n))->flags & (kValYields | kValAssignable);
            // Only a symbol marked as yielding but not assignable loses assignability; one with
            // neither bit is treated as a plain variable.
            return own == kValYields ? kValYields : kValYields | kValAssignable;
        }
        case kSymVarParam:
        case kSymResult:
        case kSymAbsolute:
        case kSymThreadVar:
        case kSymClassVarStorage:
        case kSymTypedConst: return kValYields | kValAssignable;
        case kSymConst: return kValYields | kValConstant;
        default: return kValYields;
    }
}

bool IsConstantNode(const Node* n) { return n && (NodeValueFlags(n) & kValConstant); }

Node* Cast(Node* e, TypeRecord* t) {
    TypeRecord* q = NodeTypeOf(e);
    // With a missing or error type the expression passes through unchanged and nothing is reported
    // here.
    if (!q || !t || q == errorType || t == errorType) return e;
    bool constNode = !IsSymbolLeaf(e) && e->kind == kNodeConst;
    if (constNode) {
        // Must come before the retyping below: U+20AC becomes 0x80 through page 1252, while plain
        // narrowing would leave 0xAC.
        if (t->form == kFormAnsiChar && q->form == kFormWideChar) return NarrowChar(e, t);
        if (t->form == kFormWideChar && q->form == kFormAnsiChar) return WidenChar(e, t);
    }
    // Only a Boolean target is excluded, as its value may need converting; a Boolean source can
    // still be retyped.
    if (((t->form <= kFormProcedure && t->form != kFormBoolean) || IsCastReferenceTypeParam(t)) &&
        IsCastRetypableForm(q)) {
        if (constNode) {
            CastRetypeConstant(e, q, t);
            return e;
        }
        if (IsCastWideningConversion(e)) {
            e->type = t;
            return e;
        }
    }
    if (q->form == kFormUntyped && !IsConstantNode(e)) return MakeFieldCast(e, t);
    if (q->form == t->form && IsCastStringOrVariantForm(t->form) && !IsConstantNode(e)) {
        // Going from variant kind 0 to kind 1 needs a real conversion; the reverse is a mere
        // reinterpretation.
        bool toOleVariant = t->form == kFormVariant && t->variant.variantKind == 1 && q->variant.variantKind == 0;
        if (!toOleVariant) return MakeFieldCast(e, t);
    }
    // Compared after instantiation, so that an instance of a generic class is seen as a class.
    std::uint8_t tf = HookInstantiate(t)->form;
    std::uint8_t qf = HookInstantiate(q)->form;
    if ((tf == kFormPointer && IsCastPointerLikeForm(qf)) || (qf == kFormPointer && IsCastPointerLikeForm(tf)))
        return MakeFieldCast(e, t);
    return MakeCastExpr(e, t);
}

Node* MakeCastExpr(Node* e, TypeRecord* t) {
    if (t->form == kFormInstantiated && !symtabState.typeSectionState) t = HookInstantiate(t);
    Node* n = MakeOp(kNodeConvert, t, e, nullptr);
    // The assignable bit is dropped because a converted value is no storage location. The constant
    // bit survives to trigger folding.
    n->valueFlags = static_cast<std::uint8_t>(NodeValueFlags(e) & (kValYields | kValConstant));
    n->nodeFlags = 0;
    // A variant result is never marked constant and so is not folded.
    if (t->form == kFormVariant) {
        n->valueFlags &= kValYields;
        return n;
    }
    return (n->valueFlags & kValConstant) ? FoldExpr(n) : n;
}

Node* MakeFieldCast(Node* e, TypeRecord* t) {
    if (TypeRecord* s = NodeTypeOf(e)) {
        bool records = t->form == kFormRecord || s->form == kFormRecord;
        // Classes warn if just one side is a class or neither descends from the other. The cast is
        // built either way.
        bool classes = (t->form == kFormClass || s->form == kFormClass) &&
                       (t->form != s->form || (!HookIsDerived(t, s) && !HookIsDerived(s, t)));
        if (records || classes) Warn(kWarnUnsafeTypecast, GetTypeName(s), GetTypeName(t));
    }
    Node* n = MakeField(e, 0, t);
    // For routine types the flags stay as MakeField set them.
    if (!IsCastRoutineValueType(t)) n->valueFlags |= kValYields;
    return n;
}

Node* MakeErr() {
    Error(kMsgNotApplicable);
    return ErrorNode();
}

void NotifyUnsafeCode(std::int32_t textId) {
    char text[256];
    Warn(kWarnUnsafeCode, LoadStrAnsi(textId, text));
}
