// Needs of assignments: ordinal, pointer and real stores with the temporary binding turned inside
// out, string and structure stores built in place, the assignment operators, and the Int64 and real
// forms.

#include "attributes.h"
#include "diagnostics.h"
#include "managed_types.h"
#include "standard_routine_ids.h"
#include "symbol.h"
#include "temp_handler_support.h"
#include "tree_nodes.h"
#include "type_records.h"

using namespace tempcalc;

namespace {

constexpr std::uint8_t kNodeStdCall = 172;
constexpr std::uint8_t kNodeConcatFirst = 149;
constexpr std::uint8_t kNodeConcatLast = 150;
constexpr std::uint8_t kNodeStructAssign = 38;
constexpr std::uint32_t kRoutineConstructor = 0x80;
constexpr std::uint32_t kRoutineHelperMember = 0x20000;

bool DefaultCall(const Node* v) {
    return TempIsKind(v, kNodeStdCall) && v->op1 && IsSymbolLeaf(v->op1) &&
           static_cast<std::int32_t>(reinterpret_cast<const Symbol*>(v->op1)->value) == kStdRoutineDefault;
}

// The target: a register local is a definition that needs nothing, anything else is walked.
NeedWord TargetNeed(Node* target) {
    if (TempRegLocal(target)) {
        TempDef(NodeSym(target));
        return 0;
    }
    return TempWalk(target);
}

bool HasGeneralNeed(NeedWord w) { return NeedGCount(w) > 0; }

NeedWord TempOrdinalAssign(Node* n) {
    TypeRecord* tt = TempType(n->op1);
    TypeRecord* vt = TempType(n->op2);
    TypeRecord* rawT = n->op1 ? NodeTypeOf(n->op1) : nullptr;
    TypeRecord* rawV = n->op2 ? NodeTypeOf(n->op2) : nullptr;
    bool instantiated = (rawT && rawT->form == kFormInstantiated) || (rawV && rawV->form == kFormInstantiated);
    if (!instantiated && tt && vt && tt->size != vt->size) InternalError("T", kTAssignSize);
    // The binding stands for the target: the store goes into what it stood for, and the binding
    // takes the stored value, so that its temporary holds the new value.
    if (TempIsKind(n->op1, kNodeCommonSub)) {
        Node* binding = n->op1;
        n->op1 = binding->op2;
        binding->op2 = n->op2;
        n->op2 = binding;
    }
    TempBeginSets(n);
    NeedWord d = TempWalk(n->op2);
    Node* target = n->op1;
    if (TempIsKind(target, kNodeField) && target->op2 && TempSize(target->op2) == TempSize(target))
        target = target->op2;
    NeedWord f = 0;
    if (TempRegLocal(target)) {
        TempDef(NodeSym(target));
        if (target != n->op1) SetNodeTemps(n->op1, 0);
    } else {
        f = TempWalk(target);
    }
    NeedWord w = NeedJoin(d, f);
    TypeRecord* base = tt;
    if (rawT && rawT->form == kFormInstantiated && rawT->gen.genericType) base = rawT->gen.genericType;
    Node* value = n->op2;
    if (base && base->form > kFormProcedure && base->form != kFormInterface) {
        if (base->form != kFormReal) InternalError("T", kTAssignForm);
        if (value && value->kind <= kNodeElement) {
            bool fg = HasGeneralNeed(f), dg = HasGeneralNeed(d);
            w = NeedAtLeastG(w, fg && dg ? 3 : (fg || dg ? 2 : 1));
        }
    } else if (((TempFlags(value) & 0x0C) == 0 && (!TempPreMarked(target) || target->kind == kSymVarParam)) ||
               TempInSequence(n)) {
        w = NeedAtLeastG(w, HasGeneralNeed(f) ? 2 : 1);
        if (TempSize(n->op1) == 1) w = NeedAtLeastB(w, NeedBCount(f) > 0 ? 2 : 1);
    }
    TempEndSets(n);
    return TempStore(n, w);
}

NeedWord TempStringAssign(Node* n) {
    TempBeginSets(n);
    NeedWord w;
    Node* value = n->op2;
    TypeRecord* tt = TempType(n->op1);
    if (CanEliminateTemp(n)) {
        if (value && !IsSymbolLeaf(value) && value->kind >= kNodeConcatFirst && value->kind <= kNodeConcatLast)
            MarkNoConcatTemps(value, value->kind);
        if (value && !IsSymbolLeaf(value)) value->nodeFlags |= kExtraInPlace;
        n->nodeFlags |= kExtraInPlace;
        w = n->kind == kNodeStructAssign && DefaultCall(value) ? kNeedCallMark : NeedWord{0};
    } else if (n->kind == kNodeStructAssign && tt && !MustDestroy(tt)) {
        if (tt->form == kFormObject && tt->st.cls.vmtOffset >= 0)
            w = kNeedCallMark;
        else
            w = NeedAtLeastG(kNeedECX, 3);
    } else {
        w = kNeedCallMark;
    }
    w = NeedJoin(w, TempWalk(value));
    w = NeedJoin(w, TargetNeed(n->op1));
    if (tt && tt->size < 0)
        if (Symbol* length = TempLengthVar(tt)) TempUse(length);
    TempEndSets(n);
    return TempStore(n, w);
}

bool NonNegativeLow(Node* n) {
    TypeRecord* t = TempType(n);
    return t && (typeDesc[t->form] & kTdOrdinal) && t->ord.low >= 0;
}

NeedWord TempAssignOp(Node* n) {
    TempBeginSets(n);
    NeedWord f = TempWalk(n->op2);
    NeedWord d = 0;
    Node* target = n->op1;
    bool typed = n->type && n->type->form != kFormUntyped;
    if (TempRegLocal(target)) {
        if (TempInSequence(n))
            TempUse(NodeSym(target));
        else if (typed)
            InternalError("T", kTAssignOpTyped);
    } else {
        d = TempWalk(target);
    }
    NeedWord w = NeedJoin(d, f);
    bool byte = TempSize(target) == 1;
    int kind = n->kind;
    if (kind == 54 && (n->nodeFlags & kNodeOverflowCheck) && NonNegativeLow(target) && NonNegativeLow(n->op2)) {
        w = NeedJoin(w, NeedPlusG(d));
        w = byte ? NeedJoin(NeedJoin(w, NeedPlusB(d)), kNeedEAX) : NeedJoin(w, kNeedEAX | kNeedEDX);
    } else if ((kind == 55 || kind == 56) && TempPowerOfTwoConst(n->op2)) {
        TypeRecord* t = TempType(target);
        if (t && (typeDesc[t->form] & kTdOrdinal) && t->ord.low < 0) {
            w = NeedJoin(w, NeedPlusG(d));
            if (byte) w = NeedJoin(w, NeedPlusB(d));
        }
    } else if ((TempFlags(n->op2) & 0x0C) == 0 || kind == 54 || kind == 55 || kind == 56) {
        w = NeedJoin(w, NeedPlusG(d));
        if (byte) w = NeedJoin(w, NeedPlusB(d));
        if (kind == 55 || kind == 56) w = NeedJoin(w, kNeedEAX | kNeedEDX | kNeedECX);
    }
    if (kind < 60 || TempIsConst(n->op2)) {
        if (typed) {
            w = NeedAtLeastG(w, 1);
            if (byte) w = NeedAtLeastB(w, 1);
        }
    } else {
        w = NeedJoin(NeedJoin(NeedJoin(w, kNeedECX), NeedPlusG(d)), NeedPlusB(d));
    }
    TempEndSets(n);
    return TempStore(n, w);
}

NeedWord TempInt64Assign(Node* n) {
    TempBeginSets(n);
    NeedWord d = TargetNeed(n->op1);
    NeedWord f = TempWalk(n->op2);
    NeedWord meet = NeedMeet(d, f);
    NeedWord w = NeedJoin(NeedJoin(d, f), NeedPlusG(meet));
    if (meet != 0)
        w = NeedAtLeastG(w, 3);
    else if (d != 0 || f != 0)
        w = NeedAtLeastG(w, 2);
    if (n->type && n->type->form != kFormUntyped) {
        w = NeedJoin(w, kNeedEAX | kNeedEDX);
        if (d != 0) w = NeedAtLeastG(w, 3);
    }
    TempEndSets(n);
    return TempStore(n, w);
}

NeedWord TempInt64AssignOp(Node* n) {
    TempBeginSets(n);
    Node* target = n->op1;
    bool typed = n->type && n->type->form != kFormUntyped;
    NeedWord d = 0;
    if (TempRegLocal(target)) {
        if (TempInSequence(n))
            TempUse(NodeSym(target));
        else if (typed)
            InternalError("T", kTAssignOp64Typed);
    } else {
        d = TempWalk(target);
    }
    NeedWord f = TempWalk(n->op2);
    NeedWord g = NeedAtLeastG(f, 2);
    if (!(TempIsConst(n->op2) && !typed)) g = NeedJoin(g, kNeedEAX | kNeedEDX);
    NeedWord w = NeedJoin(d, g);
    if (f != 0) w = NeedAtLeastG(w, 3);
    w = NeedJoin(w, NeedPlusG(NeedJoin(d, g)));
    int kind = n->kind;
    if (kind == 82 || kind == 83 || kind == 84 || ((kind == 88 || kind == 89) && !TempIsConst(n->op2)))
        w = NeedAtLeastG(NeedWithCall(w), 4);
    if (typed && d != 0) w = NeedAtLeastG(w, 3);
    TempEndSets(n);
    return TempStore(n, w);
}

NeedWord TempRealAssignOp(Node* n) {
    TempBeginSets(n);
    NeedWord t = TempWalk(n->op1);
    NeedWord w = NeedJoin(t, NeedPlusF(TempWalk(n->op2)));
    TempEndSets(n);
    return TempStore(n, w);
}

NeedWord TempRuntimeStatement(Node* n) {
    TempBeginSets(n);
    NeedWord w = NeedWithCall(NeedJoin(TempWalk(n->op1), TempWalk(n->op2)));
    TempEndSets(n);
    return TempStore(n, w);
}

bool IsStringForm(std::uint8_t f) { return f >= kFormShortString && f <= kFormUnicodeString; }

// A constructor call: a routine whose type has the constructor flag, declared by a type of the
// target's form (or by a helper for one).
bool ConstructorCallFor(Node* v, TypeRecord* target) {
    if (!TempIsKind(v, kNodeCall) || !v->op1 || !IsSymbolLeaf(v->op1) || !target) return false;
    Symbol* callee = NodeSym(v->op1);
    if (callee->kind != kSymProc && callee->kind != kSymForwardProc) return false;
    TypeRecord* rt = TempRoutineType(v->op1);
    if (!rt || !(rt->proc.routineFlags & kRoutineConstructor)) return false;
    TypeRecord* declaring = CodeGenInstantiatedType(GetContainerType(callee));
    if (!declaring) return false;
    if (declaring->form == target->form) return true;
    if (!(rt->proc.routineFlags & kRoutineHelperMember) || declaring->form != kFormHelper) return false;
    TypeRecord* extended = CodeGenInstantiatedType(declaring->st.cls.extendedType);
    return extended && extended->form == target->form;
}

bool CallBuildsInPlace(Node* n, Node* t, Node* v) {
    Node* callee = v->op1;
    if (callee && IsSymbolLeaf(callee) && (callee->kind == kSymProc || callee->kind == kSymForwardProc)) {
        Symbol* r = NodeSym(callee);
        TypeRecord* rt = TempRoutineType(callee);
        if (TempForm(t) == kFormInterface && TempUnsafeResult(rt)) return false;
        if (r->kind == kSymProc) {
            if (r->level >= level && r->level > 0 && (r->flags & kSymManagedRef)) return false;
            TypeRecord* result = rt ? CodeGenInstantiatedType(rt->proc.resultType) : nullptr;
            if (result && result->form == kFormPointer) return false;
            if (r->level == -1) return true;
        }
    }
    if (!t || !IsSymbolLeaf(t)) return false;
    Symbol* ts = NodeSym(t);
    if (!(ts->kind == kSymVar || ts->kind == kSymValParam || ts->kind == kSymResult)) return false;
    if (!(ts->level > 0 && ts->level == level)) return false;
    if (TreeUsesSym(v->op2, ts)) return false;
    if (TempUnsafe(t) || TempWeak(t)) return false;
    TypeRecord* ct = callee ? (IsSymbolLeaf(callee) ? NodeSym(callee)->type : callee->type) : nullptr;
    ct = CodeGenInstantiatedType(ct);
    if (ct && ct->form == kFormPointer) return false;
    (void)n;
    return true;
}

}  // namespace

bool CanEliminateTemp(Node* n) {
    Node* t = n->op1;
    Node* v = n->op2;
    if (!v) return false;
    if (DefaultCall(v)) return true;
    TypeRecord* tt = TempType(t);
    std::uint8_t form = tt ? tt->form : 0;
    bool skipSizeRule = false;
    if (form == kFormRecord || form == kFormObject) {
        if (ConstructorCallFor(v, tt)) {
            Node* firstArg = v->op2 && !IsSymbolLeaf(v->op2) && v->op2->kind == kNodeArg ? v->op2->op1 : nullptr;
            if (!TempIsConst(firstArg)) return false;
            skipSizeRule = true;
        }
    }
    if (!skipSizeRule) {
        std::int32_t size = tt ? tt->size : 0;
        bool small = size == 1 || size == 2 || size == 4 || size == 8;
        if (small && !IsStringForm(form) && form != kFormInterface && form != kFormDynArray) return false;
        if (form == kFormShortString && size != 256) return false;
        if (TempIsKind(v, kNodeConcatFirst) || TempIsKind(v, kNodeConcatLast)) return true;
    }
    if (TempIsKind(v, kNodeCall)) return CallBuildsInPlace(n, t, v);
    if (skipSizeRule) return false;
    if (TempIsKind(v, kNodeConvert)) {
        if (IsStringForm(form)) return true;
        if (form == kFormInterface && !TempUnsafe(t) && !TempWeak(t)) {
            TypeRecord* ot = v->op1 ? NodeTypeOf(v->op1) : nullptr;
            if (ot && ot->form == kFormInstantiated) ot = CodeGenInstantiatedType(ot);
            return !(ot && ot->form == kFormPointer);
        }
        return form == kFormVariant;
    }
    return false;
}

void InstallAssignmentNeeds() {
    TempSetHandlers(35, 36, TempOrdinalAssign);
    TempSetHandlers(37, 41, TempStringAssign);
    TempSetHandlers(213, 213, TempStringAssign);
    TempSetHandlers(52, 61, TempAssignOp);
    TempSetHandlers(69, 69, TempInt64Assign);
    TempSetHandlers(90, 91, TempInt64Assign);
    TempSetHandlers(80, 89, TempInt64AssignOp);
    TempSetHandlers(105, 110, TempRealAssignOp);
    TempSetHandlers(170, 171, TempRuntimeStatement);
    TempSetHandlers(189, 190, TempRuntimeStatement);
}
