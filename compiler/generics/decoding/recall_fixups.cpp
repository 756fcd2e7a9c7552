// The fix-ups of a generic body recalled for an instance: a node whose real form depended on the
// type parameters when the body was recorded (a cast to an interface, a member or index of a type
// parameter, a call whose argument conversions depend on a parameter's type, SizeOf of a type
// parameter and the like) is rebuilt by the ordinary expression makers now that its types are
// known. A node whose types are still open (a generic body recalled inside another generic) is left
// as it is: it is fixed when that outer body is instantiated in turn.

#include <cstdint>

#include "assignment_compatibility.h"
#include "body_decoder.h"
#include "body_expansion_services.h"
#include "class_casts.h"
#include "diagnostics.h"
#include "explicit_type_casts.h"
#include "expression_state.h"
#include "field_access.h"
#include "generic_instances.h"
#include "index_expressions.h"
#include "inline_expansion.h"
#include "instantiation_entry_points.h"
#include "interface_entries.h"
#include "member_correspondence.h"
#include "portable_bodies.h"
#include "recall_fixup_services.h"
#include "routine_flags.h"
#include "statement_parser.h"
#include "string_pointer_operators.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_queries.h"
#include "type_records.h"
#include "unit_symbols.h"

RecallFixUpServices recallFixUpServices;

namespace {

constexpr std::int32_t kRfMsgNoParameterlessConstructor = ErrId(595);  // E2513
constexpr std::uint8_t kRfDecidedAtInstantiation = 0x01;
constexpr std::uint8_t kRfNoLineMark = 0x10;
constexpr std::uint8_t kRfNodeWeakRef = 209;
constexpr std::uint8_t kRfNodeAssignBlock = 38;
constexpr std::uint8_t kRfNodeConstParamAssign = 223;
constexpr std::uint8_t kRfNodeConstParamAccess = 224;
constexpr std::uint8_t kRfIntfHasGuid = 0x01;
// A record type with any of these flags has constructors.
constexpr std::uint16_t kRfRecordWithConstructors = 0x08 | 0x20 | 0x40 | 0x80;

enum : std::uint64_t {
    kRfAssigned = 4,
    kRfDispose = 13,
    kRfNew = 33,
    kRfSizeOf = 49,
    kRfTypeInfo = 56,
    kRfInitialize = 67,
    kRfFinalize = 68,
    kRfDefault = 80,
    kRfGetClassType = 81,
    kRfNewMem = 93,
    kRfVmtPtrOffset = 98,
    kRfIsConstValue = 99,
    kRfIsManagedType = 100,
    kRfHasWeakRef = 101,
    kRfGetTypeKind = 102,
};

// For the form tests an instantiated type counts as its generic base.
TypeRecord* RfShape(TypeRecord* t) {
    if (t && t->form == kFormInstantiated && t->inst.resolved) return t->inst.resolved;
    return t;
}

std::uint8_t RfForm(TypeRecord* t) {
    TypeRecord* s = RfShape(t);
    return s ? s->form : std::uint8_t{kFormUntyped};
}

bool RfTypeParam(const TypeRecord* t) { return t && t->form == kFormTypeParam; }

bool RfConstructedOpen(const TypeRecord* t) { return t && IsOpenConstructedType(t); }

bool RfOpen(const TypeRecord* t) {
    return t && (RfTypeParam(t) || IsOpenGenericInstType(t) || IsOpenInstantiatedType(t) || IsOpenConstructedType(t));
}

TypeRecord* RfSettled(TypeRecord* t) {
    if (t && PBIsGenericInstance(t)) return InstantiateGenericType(t);
    return t;
}

// A type operand stands for its type, any other operand for the type of its value.
TypeRecord* RfTypeOf(Node* n) {
    if (!n) return nullptr;
    if (IsSymbolLeaf(n)) return NodeSym(n)->type;
    return NodeTypeOf(n);
}

Node* RfArgument(Node* call, int position) {
    Node* a = call->op2;
    for (int i = 0; a && !IsSymbolLeaf(a) && i < position; ++i) a = a->op2;
    return a && !IsSymbolLeaf(a) ? a->op1 : nullptr;
}

Symbol* RfRoutine(Node* call) {
    Node* callee = call->op1;
    if (reinterpret_cast<std::uintptr_t>(callee) <= 0xFF || !IsSymbolLeaf(callee)) return nullptr;
    return NodeSym(callee);
}

// The standard routine a call names: its symbol's number, or the number standing in its place.
std::uint64_t RfRoutineNumber(Node* call) {
    auto raw = reinterpret_cast<std::uintptr_t>(call->op1);
    if (raw && raw <= 0xFF) return raw;
    Symbol* routine = RfRoutine(call);
    return routine && routine->kind == kSymStdProc ? routine->value : 0;
}

// ---- casts, is and as ---------------------------------------------------------------------------

Node* RfFixCast(Node* node) {
    TypeRecord* target = node->type;
    Node* operand = node->op1;
    TypeRecord* source = RfTypeOf(operand);
    if (RfForm(target) != kFormInterface) return node;
    std::uint8_t from = RfForm(source);
    if (from == kFormInterface) return IdenticalTypes(source, target) ? operand : node;
    if (from != kFormClass && from != kFormHelper) return node;
    auto closed = [](TypeRecord* t) {
        return !(possibleGenericType[t->form] && t->gen.typeParams) && !IsOpenGenericInstType(t) &&
               !IsOpenInstantiatedType(t);
    };
    if (!closed(source) || !closed(target)) return node;
    InterfaceEntry* entry = nullptr;
    if (!CanCastClassToInterface(RfShape(source), RfShape(target), &entry) || !entry) return node;
    return MakeOp(kNodeSub, target, operand, MakeIntConst(StdType(kStdInteger), -InterfaceSlotOffsetOf(entry)));
}

Node* RfFixIsAs(Node* node) {
    if (!(node->nodeFlags & kRfDecidedAtInstantiation)) return node;
    Node* right = node->op2;
    if (right && !IsSymbolLeaf(right) && right->kind == kRfNodeWeakRef) right = right->op1;
    if (!right || !IsSymbolLeaf(right) || NodeSym(right)->kind != kSymType) return node;
    TypeRecord* left = RfTypeOf(node->op1);
    TypeRecord* type = NodeSym(right)->type;
    for (TypeRecord* t : {left, type})
        if (RfTypeParam(t) || IsOpenInstantiatedType(t) || RfConstructedOpen(t)) return node;
    return node->kind == kNodeIs ? MakeStaticIsExpr(node->op1, right, 1) : MakeStaticAsExpr(node->op1, right, 1);
}

// ---- generic type references, casts, members and indexes ------------------------------------------

Node* RfFixGenericTypeRef(Node* node) {
    TypeRecord* t = RfTypeOf(node->op1);
    if (RfOpen(t)) return node;
    t = RfShape(RfSettled(t));
    switch (t ? t->form : std::uint8_t{kFormUntyped}) {
        case kFormClass: {
            Symbol* vmt = t->st.cls.vmtSym ? ImportMethodOrVMT(t->st.cls.vmtSym) : nullptr;
            if (!vmt) InternalError("I", kIDecodeGenericRef);
            return SymNode(vmt);
        }
        case kFormInterface: {
            static const std::uint8_t kNoGuid[16] = {};
            return MakeGuidConst((t->st.intf.intfFlags & kRfIntfHasGuid) ? t->st.intf.guid : kNoGuid);
        }
        default: InternalError("I", kIDecodeGenericRef);
    }
}

Node* RfFixGenericCast(Node* node) {
    if (RfTypeParam(node->type) || RfTypeParam(RfTypeOf(node->op1))) return node;
    if (Node* expanded = ExpandGenericCast(node->type, node->op1)) return expanded;
    // Nothing to convert: the operand is read as the type.
    return MakeField(node->op1, 0, node->type);
}

Symbol* RfNewMemberTemp(ExprCallBack* self, TypeRecord* type) {
    return DecodeNewTempVar(static_cast<DecodeContext*>(self->context), type, 1);
}

Node* RfFixGenericMember(DecodeContext* ctx, Node* node) {
    Node* member = node->op2;
    if (!member || !IsSymbolLeaf(member)) return node;
    ExprCallBack callback{ctx, RfNewMemberTemp};
    Symbol* field = NodeSym(member);
    return AccessField(&callback, field->type, node->op1, field);
}

Node* RfFixGenericIndex(Node* node) {
    if (RfOpen(RfTypeOf(node->op1))) return node;
    return MakeIndexExpr(node->op1, node->op2);
}

// The method at the same place in the settled type's members as the recorded one in the generic's.
Node* RfFixGenericMethod(Node* node, bool routine) {
    TypeRecord* t = RfTypeOf(node->op1);
    Node* method = node->op2;
    if (!t || RfConstructedOpen(t) || !method || !IsSymbolLeaf(method)) return node;
    TypeRecord* settled = RfShape(RfSettled(t));
    TypeRecord* generic = settled && possibleGenericType[settled->form] ? settled->gen.genericType : nullptr;
    if (!generic || !(typeDesc[settled->form] & kTdStructured) || !(typeDesc[generic->form] & kTdStructured))
        return node;
    Symbol* found = FindCorrespondingMemberSymLevel(NodeSym(method), generic->st.members, settled->st.members);
    if (!found) return node;
    if (routine && found->kind >= kSymMethod && found->kind <= kSymDestructor && found->value)
        found = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(found->value));
    return SymNode(found);
}

// ---- calls ------------------------------------------------------------------------------------

bool RfParamEntry(const Symbol* p) {
    return p && (p->kind == kSymValParam || p->kind == kSymVarParam || p->kind == kSymResult);
}

bool RfOrdinalCastForm(std::uint8_t form) {
    return (form >= kFormBoolean && form <= kFormInteger) || form == kFormInt64;
}

bool RfClassLike(const TypeRecord* t, bool objects) {
    if (!t) return false;
    if (t->form == kFormClass || (objects && t->form == kFormObject)) return true;
    return t->form == kFormHelper && t->st.cls.extendedType && t->st.cls.extendedType->form == kFormClass;
}

// An argument in the open tail of a routine with variable arguments, widened as the callee reads it.
Node* RfWidenTailArgument(Node* argument) {
    TypeRecord* t = RfShape(NodeTypeOf(argument));
    if (!t) return argument;
    if (t->form == kFormReal) {
        TypeRecord* standard = StdType(kStdExtended);
        if (t->real.scale != 0 || t->real.subtype != standard->real.subtype) return Cast(argument, standard);
        return argument;
    }
    if (t->form <= kFormInteger && t->form >= kFormBoolean && t->size >= 0 && t->size <= 3)
        return Cast(argument, StdType(t->ord.low >= 0 ? kStdCardinal : kStdInteger));
    return argument;
}

Node* RfFixCall(Node* node) {
    Node* callee = node->op1;
    if (!callee) return node;
    TypeRecord* proc;
    if (IsSymbolLeaf(callee)) {
        Symbol* routine = NodeSym(callee);
        // A run-time support routine takes its arguments as they are.
        if (routine->name[0] == '@') return node;
        if (PBIsRoutineKind(routine->kind)) {
            if (IsOpenInstantiatedType(routine->type)) return node;
            proc = routine->type;
        } else {
            proc = RfTypeOf(callee);
        }
    } else {
        proc = NodeTypeOf(callee);
    }
    if (!proc) return node;
    if (PBIsGenericInstance(proc)) {
        if (IsOpenGenericInstType(proc)) return node;
        proc = InstantiateGenericType(proc);
    }
    if (RfTypeParam(proc) || RfConstructedOpen(proc)) return node;
    proc = RfShape(proc);
    if (!proc || proc->form != kFormProcedure) return node;
    Symbol* p = proc->proc.params;
    if (!RfParamEntry(p)) p = nullptr;
    Node* a = node->op2;
    auto skip = [&] {
        if (a && !IsSymbolLeaf(a)) a = a->op2;
        if (p) p = RfParamEntry(p->next) ? p->next : nullptr;
    };
    TypeRecord* declaring = RfShape(proc->outerType);
    std::uint32_t flags = proc->proc.routineFlags;
    if (flags & kProcFlagHasSelf) skip();
    if ((flags & kProcFlagConstructor) && RfClassLike(declaring, true)) skip();
    if ((flags & kProcFlagDestructor) && RfClassLike(declaring, false)) skip();
    for (; a && !IsSymbolLeaf(a); a = a->op2) {
        if (!a->op1) continue;
        if (p) {
            TypeRecord* want = p->type;
            TypeRecord* have = NodeTypeOf(a->op1);
            if (p->kind == kSymValParam && want && want->size >= 0 && have && !IdenticalTypes(have, want) &&
                RfOrdinalCastForm(RfForm(want)) && RfOrdinalCastForm(RfForm(have)))
                a->op1 = Cast(a->op1, want);
            p = RfParamEntry(p->next) ? p->next : nullptr;
        } else {
            a->op1 = RfWidenTailArgument(a->op1);
        }
    }
    return node;
}

// ---- assignments -------------------------------------------------------------------------------

Node* RfFixAssignment(DecodeContext* ctx, Node* node) {
    if (node->kind == kRfNodeConstParamAssign) return ConvertAsgGenericConstParamExpr(node);
    bool lineTable = ctx->body->lineCount != 0;
    std::int32_t saved = lineTable ? 0 : SaveAndSetScannerLineNum(node->line);
    Node* made = MakeAssign(node->op1, node->op2);
    if (saved) SaveAndSetScannerLineNum(saved);
    if (!made || IsSymbolLeaf(made)) return made;
    if (made->kind == kRfNodeAssignBlock && RfForm(NodeTypeOf(made->op1)) == kFormObject) {
        // An object value copied whole: the field views of it that have its type are the value itself.
        TypeRecord* target = NodeTypeOf(made->op1);
        Node* value = made->op2;
        while (value && !IsSymbolLeaf(value) && value->kind == kNodeField && value->type == target &&
               value->ivalue == 0)
            value = value->op2;
        made->op2 = value;
    }
    made->nodeFlags = static_cast<std::uint8_t>((made->nodeFlags & ~kRfNoLineMark) | (node->nodeFlags & kRfNoLineMark));
    if (lineTable) made->line = node->line;
    return made;
}

// ---- standard routines -----------------------------------------------------------------------------

Symbol* RfTypeSymOf(Node* argument, TypeRecord* type) {
    if (argument && IsSymbolLeaf(argument) && NodeSym(argument)->kind == kSymType && NodeSym(argument)->type == type)
        return NodeSym(argument);
    return type ? type->typeSym : nullptr;
}

Node* RfFixNew(Node* node) {
    Node* argument = RfArgument(node, 0);
    TypeRecord* given = RfTypeOf(argument);
    TypeRecord* t = given;
    if (RfOpen(t)) return node;
    t = RfSettled(t);
    if (t && RfForm(t) == kFormClassRef) {
        t = RfShape(t)->ref.classType;
        if (RfOpen(t)) return node;
        t = RfSettled(t);
    }
    TypeRecord* shape = RfShape(t);
    auto defaultValue = [&]() -> Node* {
        if (!recallFixUpServices.defaultValue) return node;
        return recallFixUpServices.defaultValue(given, RfTypeSymOf(argument, given), nullptr);
    };
    bool constructs = shape && (shape->form == kFormClass || shape->form == kFormObject ||
                                (shape->form == kFormRecord && (shape->st.typeFlags & kRfRecordWithConstructors)));
    if (!constructs) return defaultValue();
    Symbol* ctor = FindPublicParameterlessConstructor(shape, nullptr);
    if (!ctor) {
        Error(kRfMsgNoParameterlessConstructor, shape->typeSym ? shape->typeSym->name : "");
        return defaultValue();
    }
    auto* impl = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(ctor->value));
    if (impl && PBIsRoutineKind(impl->kind)) PBImportSymbol(nullptr, impl, nullptr, impl->name);
    Symbol* vmt = shape->form == kFormClass && shape->st.cls.vmtSym ? ImportMethodOrVMT(shape->st.cls.vmtSym) : nullptr;
    Node* vmtNode = vmt ? SymNode(vmt) : MakeNil();
    Node* arguments = shape->form == kFormClass
                          ? MakeArgNode(vmtNode, MakeArgNode(MakeConst(StdType(kStdBoolean), 1), nullptr))
                          : MakeArgNode(MakeNil(), MakeArgNode(vmtNode, nullptr));
    return MakeOp(kNodeCall, t, SymNode(ctor), arguments);
}

Node* RfFixNewMem(Node* node, std::uint64_t number) {
    Node* pointer = RfArgument(node, 0);
    TypeRecord* t = RfTypeOf(pointer);
    bool instance = t && PBIsGenericInstance(t);
    TypeRecord* shape = instance ? RfShape(t) : t;
    if (instance && shape && shape->form != kFormPointer && t->gen.genericType) shape = t->gen.genericType;
    if (!shape || shape->form != kFormPointer) InternalError("I", kIDecodeMemoryRoutine);
    if (RfOpen(shape->ptr.baseType) || (instance && IsOpenGenericInstType(t))) return node;
    Symbol* routine = RfRoutine(node);
    auto make = number == kRfNewMem ? recallFixUpServices.newMemValue : recallFixUpServices.disposeMemValue;
    return make ? make(pointer, routine) : node;
}

Node* RfFixStdCall(Node* node) {
    std::uint64_t number = RfRoutineNumber(node);
    Symbol* routine = RfRoutine(node);
    Node* first = RfArgument(node, 0);
    TypeRecord* type = RfTypeOf(first);
    const RecallFixUpServices& s = recallFixUpServices;
    // The open test of the first argument: all of it, or whether it is a type parameter.
    bool open = RfOpen(type);
    bool param = RfTypeParam(type);
    using Maker = Node* (*)(Node*, Symbol*);
    auto byArgument = [&](Maker make, bool stillOpen) -> Node* {
        if (stillOpen || !make || !first) return node;
        return make(first, routine);
    };
    switch (number) {
        case kRfDefault: {
            if (open || !s.defaultValue) return node;
            TypeRecord* settled = RfSettled(type);
            return s.defaultValue(settled, RfTypeSymOf(first, settled), routine);
        }
        case kRfSizeOf: {
            if (param || !s.sizeOfValue || !first) return node;
            Node* size = s.sizeOfValue(first, routine);
            TypeRecord* sizeType = size ? NodeTypeOf(size) : nullptr;
            if (size && node->type && sizeType && sizeType->form != node->type->form) size = Cast(size, node->type);
            return size;
        }
        case kRfTypeInfo: return param || !s.typeInfoValue || !first ? node : s.typeInfoValue(type, first, routine);
        case kRfNew: return RfFixNew(node);
        case kRfInitialize:
        case kRfFinalize: {
            Node* second = RfArgument(node, 1);
            TypeRecord* valueType = RfTypeOf(second);
            if (!second || RfConstructedOpen(valueType) || !s.initializeValue) return node;
            return s.initializeValue(static_cast<std::uint8_t>(number), first, valueType, RfArgument(node, 2), routine);
        }
        case kRfAssigned: return byArgument(s.assignedValue, open);
        case kRfGetClassType: return byArgument(s.classTypeValue, open);
        case kRfNewMem:
        case kRfDispose: return RfFixNewMem(node, number);
        case kRfVmtPtrOffset:
            if (RfConstructedOpen(type) || !s.vmtPtrOffsetValue) return node;
            return s.vmtPtrOffsetValue(RfTypeSymOf(first, type), routine);
        case kRfIsConstValue: return byArgument(s.isConstValue, open);
        case kRfIsManagedType: return byArgument(s.isManagedType, open);
        case kRfHasWeakRef: return byArgument(s.hasWeakRef, open);
        case kRfGetTypeKind: return byArgument(s.typeKind, param);
        default: return node;
    }
}

}  // namespace

Node* DecodeFixUpNode(DecodeContext* ctx, Node* node, std::uint8_t layout) {
    switch (layout) {
        case 7: return RfFixCast(node);
        case 8: return RfFixGenericTypeRef(node);
        case 9: return RfFixGenericCast(node);
        // The access of a constant parameter is rebuilt with the parameter's binding.
        case 10: return node->kind == kRfNodeConstParamAccess ? ConvertGenericConstParamAccessExpr(node) : node;
        case 14: return RfFixGenericMember(ctx, node);
        case 15: return RfFixGenericIndex(node);
        case 17: return RfFixGenericMethod(node, false);
        case 18: return RfFixGenericMethod(node, true);
        case 19: return RfFixIsAs(node);
        case 23: return RfFixCall(node);
        case 24: return RfFixStdCall(node);
        case 29: return RfFixAssignment(ctx, node);
        default: return node;
    }
}
