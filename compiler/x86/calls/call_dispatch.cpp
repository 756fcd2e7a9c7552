// The caller's side of a routine call: where the result will be, the hidden result's address, the
// callee reached directly, through its virtual-table slot, through the dynamic-method helpers or
// through a procedural value, and the static link, the caller's cleanup and the safecall status
// check after the call.

#include "attributes.h"
#include "calls.h"
#include "casts.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "fixups.h"
#include "frame_temporaries.h"
#include "helper_calls.h"
#include "locations.h"
#include "managed_types.h"
#include "members.h"
#include "overload_sets.h"
#include "symbol_table.h"
#include "unit_symbols.h"
#include "node_dispatch.h"
#include "open_parameters.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "routine_flags.h"
#include "stack_operations.h"
#include "statement_start.h"
#include "string_pointer_operators.h"
#include "symbol.h"
#include "system_imports.h"
#include "lowering/type_intrinsics.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

namespace {

constexpr std::uint8_t kFixupPcRel = 5;
constexpr std::uint8_t kMethodVirtual = 0x40;
constexpr std::uint8_t kMethodKinds = 0xC0;
constexpr std::uint8_t kMethodDynamic = 0x80;
constexpr std::uint32_t kClassSealedFlag = 0x40;
// The member lookup of a devirtualised call: the instance's class and its ancestors.
constexpr std::uint16_t kDevirtLookup = 131;

enum class ResultPlace { kNone, kEax, kPair, kFpuTop, kHidden };

bool IsVoid(const TypeRecord* t) { return !t || (t->form == kFormUntyped && t->size == 0); }

// Where a result of the type comes back.
ResultPlace PlaceResult(const TypeRecord* res, const TypeRecord* routineType) {
    if (IsVoid(res)) return ResultPlace::kNone;
    if (routineType->proc.callConv == kCallSafecall) return ResultPlace::kHidden;
    switch (res->form) {
        case kFormUntyped:
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormPointer:
        case kFormClass:
        case kFormClassRef: return ResultPlace::kEax;
        case kFormInt64: return ResultPlace::kPair;
        case kFormReal: return ResultPlace::kFpuTop;
        case kFormProcedure: return IsMethodPointerType(res) ? ResultPlace::kHidden : ResultPlace::kEax;
        case kFormSet:
        case kFormArray:
        case kFormRecord:
        case kFormObject:
        case kFormVariant: {
            bool small = res->size == 1 || res->size == 2 || res->size == 4;
            return small && !MustDestroy(const_cast<TypeRecord*>(res)) ? ResultPlace::kEax : ResultPlace::kHidden;
        }
        case kFormInterface:
            return (routineType->proc.routineFlags & kProcFlagUnsafeResult) ? ResultPlace::kEax : ResultPlace::kHidden;
        case kFormDynArray:
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: return ResultPlace::kHidden;
        default: CgInternal(kCgCallResultForm);
    }
}

// A constructor of a record or old-style object whose owning type (directly, or as the type its
// owning helper extends) is of the result's form.
bool BuildsRecordInPlace(const TypeRecord* routineType, const TypeRecord* res) {
    if (!res || (res->form != kFormRecord && res->form != kFormObject)) return false;
    if (!(routineType->proc.routineFlags & kProcFlagConstructor)) return false;
    TypeRecord* owner = routineType->outerType;
    if (owner && (routineType->proc.routineFlags & kProcFlagInHelper) && owner->form == kFormHelper)
        owner = owner->st.cls.extendedType;
    if (owner) owner = MakeTypeConcrete(owner);
    return owner && owner->form == res->form;
}

void EmitDirectCall(Symbol* routine) {
    GenByte(0xE8);
    GenFixup(kFixupPcRel, routine);
    GenLong(0);
}

// The instance's static type: a pointer to an old-style object stands for the object type.
TypeRecord* InstanceType(Node* self) {
    TypeRecord* t = NodeTypeOf(self);
    if (t) t = MakeTypeConcrete(t);
    if (t && t->form == kFormPointer && t->ptr.baseType) {
        TypeRecord* b = MakeTypeConcrete(t->ptr.baseType);
        if (b && b->form == kFormObject) return b;
    }
    return t;
}

// The instance in a register, pushed for a stack convention; answers the register, still holding it.
int PushSelf(Node* self) {
    int r = GenToReadReg(self, cg.allRegs & ~RegBit(kESP));
    GenByte(static_cast<std::uint8_t>(0x50 + HardwareReg(r)));
    cg.stackAdjust -= 4;
    return r;
}

// The stack handed back after the call: a static link left by a convention whose callee removes
// its own arguments, or everything under cdecl.
void CleanUpStack(int cc, std::int32_t pushed, bool link) {
    if (cc != kCallCdecl) {
        cg.stackAdjust += pushed - (link ? 4 : 0);
        if (link) {
            GenByte(0x59);
            cg.stackAdjust += 4;
        }
        return;
    }
    if (pushed == 4) {
        GenByte(0x59);
    } else if (pushed > 0) {
        if (FitsByte(pushed))
            Gen3Bytes(0x83, 0xC4, static_cast<std::uint8_t>(pushed));
        else
            Gen2BytesLong(0x81, 0xC4, static_cast<std::uint32_t>(pushed));
    }
    cg.stackAdjust += pushed;
}

Node* ArgCell(Node* expression, Node* rest) {
    Node* cell = MakeArgNode(expression, rest);
    cell->type = NodeTypeOf(expression);
    return cell;
}

// The method a virtual call really reaches: the instance's class may name a final override of it;
// a final method, or any method of a sealed class, is called directly unless it is abstract.
Symbol* Devirtualize(Symbol* method, TypeRecord* routineType, TypeRecord* instanceType, bool* direct) {
    *direct = (method->flags & kMethodKinds) < kMethodVirtual;
    if (*direct) return method;
    TypeRecord* cls = instanceType && instanceType->form == kFormClass ? instanceType : nullptr;
    bool sealed = cls && (cls->st.cls.classFlags & kClassSealedFlag);
    Symbol* target = method;
    if (cls && method->kind == kSymMethod) {
        Symbol* found = ObjFldLookupEx2(cls, method->hash, method->name, symtabState.curUnit, cls, kDevirtLookup);
        if (found && (routineType->proc.routineFlags & kProcFlagOverload))
            found = FindMatchingMethod(found, routineType);
        if (found && found != method && found->kind == kSymMethod && (found->flags & kMethodKinds) >= kMethodVirtual &&
            found->type && ((found->type->proc.routineFlags & kProcFlagFinal) || sealed))
            target = found;
    }
    std::uint32_t flags = target->type ? target->type->proc.routineFlags : 0;
    *direct = target->kind == kSymMethod && (target->flags & kMethodKinds) != kMethodDynamic &&
              !(flags & kProcFlagAbstract) && ((flags & kProcFlagFinal) || sealed);
    if (*direct && target->name[0] == '\0') {
        // A copy of a method made for another type (an accessor of a generic's instance) has no
        // code of its own: the direct call goes to the implementation the instance's class holds
        // in the copy's slot; an abstract slot, or none found, is called through the table.
        TypeReplaceList* replace = nullptr;
        Symbol* impl = cls ? FindVirtualMethodByIndex(cls, target->slot, &replace) : nullptr;
        bool callable = impl && impl->name[0] != '\0' && impl->kind == kSymMethod &&
                        !(impl->type && (MakeTypeConcrete(impl->type)->proc.routineFlags & kProcFlagAbstract));
        if (callable)
            target = impl;
        else
            *direct = false;
    }
    return target;
}

// A method of another unit's instance is called in this unit's own instance; a statically bound
// one through the routine that implements it there, as a direct call. The other unit's instance
// need not hold that code at all.
Symbol* OwnCallee(Symbol* routine) {
    Symbol* own = ConcreteMemberOf(routine);
    if (own == routine) return routine;
    std::uint8_t binding = own->flags & kMethodKinds;
    auto* impl = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(own->value));
    if ((binding == 0 || binding == kMethodKinds) && impl) return ImportMethodOrVMT(impl);
    return own;
}

// The elements a static array holds, as an Integer node; its innermost element type in *element.
// Fixed dimensions multiply at compile time; a dimension sized at run time (an open array's)
// holds its bound variable's value + 1 elements.
Node* FinalizedElementCount(TypeRecord* array, TypeRecord** element) {
    std::int64_t fixed = 1;
    Node* counted = nullptr;
    TypeRecord* integer = StdType(kStdInteger);
    TypeRecord* e = array;
    while (e && e->form == kFormArray) {
        TypeRecord* ix = e->arr.indexType ? MakeTypeConcrete(e->arr.indexType) : nullptr;
        if (Symbol* bound = RangeBoundVariableOf(ix)) {
            Node* length = MakeOp(kNodeAdd, integer, SymNode(bound), StdConst(kStdInteger, 1));
            SetNeed(length, TrsAtLeastOneGReg(0));
            if (counted) {
                Node* product = MakeOp(kNodeMul, integer, counted, length);
                SetNeed(product, TrsBinopGRegs(NeedOf(counted), NeedOf(length)));
                length = product;
            }
            counted = length;
        } else if (ix) {
            fixed *= ix->ord.high - ix->ord.low + 1;
        }
        e = e->arr.elementType ? MakeTypeConcrete(e->arr.elementType) : nullptr;
    }
    *element = e;
    if (!counted) return StdConst(kStdInteger, static_cast<std::int32_t>(fixed));
    if (fixed == 1) return counted;
    Node* product = MakeIntMul(counted, static_cast<std::int32_t>(fixed));
    SetNeed(product, TrsAtLeastOneGReg(NeedOf(counted)));
    return product;
}

}  // namespace

Node* callIntoDestination = nullptr;

bool IsMethodPointerType(const TypeRecord* t) {
    return t && t->form == kFormProcedure && (t->proc.routineFlags & kProcFlagOfObject) && t->size == 8;
}

bool IsStackConvention(int cc) { return cc == kCallCdecl || cc == kCallStdcall || cc == kCallSafecall; }

void ReleaseCallRegs() {
    cg.scratchRegs |= kCallArgRegs & cg.regsAvail;
    cg.freeRegs |= kCallArgRegs & cg.regsAvail;
}

bool ReleasedBeforeCall(Node* var) {
    TypeRecord* t = NodeTypeOf(var);
    if (t) t = MakeTypeConcrete(t);
    if (!t || !MustDestroy(t)) return false;
    if (!IsSymbolLeaf(var)) return true;
    Symbol* s = NodeSym(var);
    if (t->form == kFormInterface && (GetSymFlagsEx(s) & kSymExUnsafe)) return false;
    if (s->kind == kSymResult && cg.routine && cg.routine->type && cg.routine->type->form == kFormProcedure &&
        (cg.routine->type->proc.routineFlags & kProcFlagUnsafeResult))
        return false;
    return true;
}

void AppendArg(Node** args, Node* node) {
    Node** link = args;
    while (*link) link = &(*link)->op2;
    *link = ArgCell(MakeAddrNode(node), nullptr);
}

Node* TakeLastArg(Node** args) {
    Node** link = args;
    if (!*link) return nullptr;
    while ((*link)->op2) link = &(*link)->op2;
    Node* e = (*link)->op1;
    *link = nullptr;
    return e;
}

Node* PrepareResultArg(Node* call, int cc, Node** args) {
    TypeRecord* res = call->type ? MakeTypeConcrete(call->type) : nullptr;
    Node* callee = call->op1;
    TypeRecord* rt = IsSymbolLeaf(callee) ? NodeSym(callee)->type : NodeTypeOf(callee);
    std::uint32_t routineFlags = rt && rt->form == kFormProcedure ? rt->proc.routineFlags : 0;
    bool finalizeFirst = cc == kCallSafecall && res && MustDestroy(res) &&
                         !(res->form == kFormInterface && (routineFlags & kProcFlagUnsafeResult));
    if (call == callIntoDestination) {
        // The destination's address is already the last argument.
        SetLoc(call, kLocImm);
        if (cc == kCallCdecl || cc == kCallStdcall) return TakeLastArg(args);
        Node* last = *args;
        while (last && last->op2) last = last->op2;
        if (finalizeFirst && last) last->op1 = MakeFinalizeCall(last->op1);
        return nullptr;
    }
    MakeTempNode(call);
    SetNeed(call, 0);
    Node* addr = MakeAddrNode(call);
    if (cc == kCallCdecl || cc == kCallStdcall) return addr;
    Node** link = args;
    while (*link) link = &(*link)->op2;
    Node* cell = ArgCell(addr, nullptr);
    if (finalizeFirst) cell->op1 = MakeFinalizeCall(addr);
    *link = cell;
    return nullptr;
}

int LoadVMT(int reg, TypeRecord* type) {
    TypeRecord* t = type ? MakeTypeConcrete(type) : nullptr;
    if (t && t->form == kFormClassRef) return reg;
    std::int32_t offset = t && t->form == kFormObject ? t->st.rec.vmtOffset : 0;
    int r = AllocReg(cg.freeRegs & ~RegBit(kESP) ? cg.freeRegs & ~RegBit(kESP) : cg.allRegs);
    GenModRMBaseDisp(0x8B, RegField(r), reg, offset);
    return r;
}

int LoadVirtualMethod(int reg, Symbol* method, TypeRecord* type) {
    int vmt = LoadVMT(reg, type);
    if (vmt != reg) FreeLoc(vmt);
    int r = AllocReg(cg.freeRegs & ~RegBit(kESP) ? cg.freeRegs & ~RegBit(kESP) : cg.allRegs);
    GenModRMBaseDisp(0x8B, RegField(r), vmt, method->slot * 4);
    return r;
}

int LoadDynamicMethod(int reg, Symbol* method) {
    std::uint32_t busy = kCallArgRegs & ~cg.freeRegs & cg.allRegs;
    busy &= ~RegBit(reg);
    PushRegs(busy);
    if (reg != kEAX) MoveReg(kEAX, reg);
    Gen2Bytes(0x66, 0xBA);
    GenWord(static_cast<std::uint16_t>(method->slot));
    CallHelper((method->memberFlags & kMemberClass) ? "@FindDynaClass" : "@FindDynaInst");
    cg.freeRegs |= kCallArgRegs & cg.scratchRegs & ~busy;
    int r = AllocReg(cg.freeRegs & ~busy & ~RegBit(kESP) ? cg.freeRegs & ~busy & ~RegBit(kESP) : cg.allRegs);
    MoveReg(r, kEAX);
    PopRegs(busy);
    return r;
}

void GenMethodDispatch(Symbol* method, TypeRecord* instanceType, int instanceReg, int cc) {
    if ((method->flags & kMethodKinds) == kMethodDynamic) {
        if (cc != kCallRegister && instanceReg != kEAX) MoveReg(kEAX, instanceReg);
        cg.usedRegs |= RegBit(kESI);
        Gen2Bytes(0x66, 0xBE);
        GenWord(static_cast<std::uint16_t>(method->slot));
        TypeRecord* t = instanceType ? MakeTypeConcrete(instanceType) : nullptr;
        CallHelper(t && t->form == kFormClassRef ? "@CallDynaClass" : "@CallDynaInst");
        return;
    }
    int r = LoadVMT(instanceReg, instanceType);
    GenModRMBaseDisp(0xFF, 0x10, r, method->slot * 4);
    if (r != instanceReg) FreeLoc(r);
}

Node* MakeFinalizeCall(Node* addr) {
    if (IsSymbolLeaf(addr) || addr->kind != kNodeAddressOf) CgInternal(kCgCallFinalizeNotAddress);
    Node* var = addr->op1;
    if (!IsSymbolLeaf(var) && var->kind == kNodeIndir && IsConstNode(var->op1) && var->op1->ivalue == 0) return addr;
    TypeRecord* t = NodeTypeOf(var);
    if (t) t = MakeTypeConcrete(t);
    const char* name = nullptr;
    Node* extra = nullptr;
    bool variants = false;
    RegNeed need = TrsMax(NeedOf(addr), TrsMarkCall(0));
    switch (t ? t->form : 0) {
        case kFormDynArray:
            name = "@DynArrayClear";
            extra = ArgCell(TypeInfoRef(t), nullptr);
            break;
        case kFormAnsiString: name = "@LStrClr"; break;
        case kFormWideString: name = "@WStrClr"; break;
        case kFormUnicodeString: name = "@UStrClr"; break;
        case kFormInterface:
            name = (IsSymbolLeaf(var) && (GetSymFlagsEx(NodeSym(var)) & kSymExWeak)) ? "@IntfWeakClear" : "@IntfClear";
            break;
        case kFormArray: {
            TypeRecord* e = nullptr;
            Node* count = FinalizedElementCount(t, &e);
            // The statement counted its register variables' reads before this read was made.
            CountVarUses(count);
            need = TrsMax(need, NeedOf(count));
            name = "@FinalizeArray";
            extra = ArgCell(TypeInfoRef(e), ArgCell(count, nullptr));
            break;
        }
        case kFormRecord:
        case kFormObject:
            name = "@FinalizeRecord";
            extra = ArgCell(TypeInfoRef(t), nullptr);
            break;
        case kFormVariant:
            name = "@VarClr";
            variants = true;
            break;
        default: CgInternal(kCgCallFinalizeForm);
    }
    Symbol* helper = variants ? VariantHelper(name) : HelperFunction(name);
    Node* call = MakeOp(kNodeCall, addr->type, SymNode(helper), ArgCell(addr, extra));
    SetNeed(call, need);
    return call;
}

void GenCall(Node* node, std::uint32_t regs) {
    (void)regs;
    cg.noCallYet = false;
    Node* callee = node->op1;
    Node* args = node->op2;
    bool symbolCallee = IsSymbolLeaf(callee) && IsRoutineOrMethodKind(callee->kind);
    Symbol* routine = symbolCallee ? OwnCallee(NodeSym(callee)) : nullptr;
    TypeRecord* routineType = symbolCallee ? routine->type : NodeTypeOf(callee);
    if (routineType) routineType = MakeTypeConcrete(routineType);
    if (!routineType || routineType->form != kFormProcedure) CgInternal(kCgCallCalleeSize);
    int cc = routineType->proc.callConv;
    TypeRecord* res = node->type ? MakeTypeConcrete(node->type) : nullptr;
    ResultPlace place = PlaceResult(res, routineType);
    bool recordCtor = symbolCallee && routine->kind <= kSymExternalProc && BuildsRecordInPlace(routineType, res);
    bool ctorIntoTemp = false;
    if (recordCtor) {
        // The constructor builds its record where its first argument points: a nil there asks for
        // a temporary of the result type; otherwise the record is at [EAX] afterwards.
        Node* first = args ? args->op1 : nullptr;
        ctorIntoTemp = first && IsConstNode(first) && first->ivalue == 0;
        if (ctorIntoTemp) {
            MakeTempNode(node);
            SetNeed(node, 0);
            args->op1 = MakeAddrNode(node);
        }
        place = ResultPlace::kNone;
    }
    if (place == ResultPlace::kNone && !recordCtor) BeginStatement(node);
    Node* resultAddr = place == ResultPlace::kHidden ? PrepareResultArg(node, cc, &args) : nullptr;
    // The newest held temporary is free while the arguments are computed; the call's own result
    // slot has its held bit flipped meanwhile.
    TempSlot* held = ReleaseHeldTemp();
    bool resultSlot = !IsSymbolLeaf(node) && node->kind == kNodeEmpty;
    if (resultSlot) ToggleHeld(DispOf(node));
    int mark = TempMark();
    std::int32_t pushed = 0;
    bool link = false;
    if (symbolCallee && routine->kind <= kSymExternalProc) {
        // A direct call; a nested routine receives the frame of its enclosing level.
        int linkLevel = routine->level > 0 ? routine->level : -1;
        link = linkLevel >= 0;
        if (resultAddr) args = ArgCell(resultAddr, args);
        pushed = PassArgs(args, nullptr, cc, linkLevel);
        EmitDirectCall(routine);
    } else if (symbolCallee) {
        if (cc > kCallSafecall) cc = kCallRegister;
        Node* self = args ? args->op1 : nullptr;
        TypeRecord* instanceType = self ? InstanceType(self) : nullptr;
        bool direct = false;
        Symbol* target = Devirtualize(routine, routineType, instanceType, &direct);
        int selfReg = -1;
        if (cc != kCallRegister && self) {
            pushed = PassArgs(args->op2, nullptr, cc, -1);
            selfReg = PushSelf(self);
            pushed += 4;
            if (resultAddr) {
                AddLocUse(selfReg);
                pushed += PushArg(ArgCell(resultAddr, nullptr));
                DropLocUse(selfReg);
            }
        } else {
            pushed = PassArgs(args, nullptr, cc, -1);
            selfReg = kEAX;
        }
        if (!direct) {
            GenMethodDispatch(target, instanceType, selfReg, cc);
        } else {
            if (selfReg >= 0 && selfReg != kEAX) FreeLoc(selfReg);
            EmitDirectCall(ImportMethodOrVMT(target));
        }
    } else if (resultAddr && IsMethodPointerType(routineType) && (cc == kCallCdecl || cc == kCallStdcall)) {
        pushed = PassArgs(args, nullptr, cc, -1);
        GenAddrToReg(callee, RegBit(kEAX));
        LoadArgReg(resultAddr, RegBit(kEDX));
        Gen3Bytes(0xFF, 0x70, 0x04);
        GenByte(0x52);
        Gen2Bytes(0xFF, 0x10);
        cg.stackAdjust -= 8;
        pushed += 8;
    } else {
        if (resultAddr) args = ArgCell(resultAddr, args);
        pushed = PassArgs(args, callee, cc, -1);
    }
    // EAX, EDX and ECX are free again but for the result's.
    ReleaseCallRegs();
    ReleaseTemps(mark);
    if (held) HoldTemp(held);
    if (resultSlot) ToggleHeld(DispOf(node));
    CleanUpStack(cc, pushed, link);
    if (cc == kCallSafecall) CallHelper("@CheckAutoResult");
    if (recordCtor && !ctorIntoTemp && node != callIntoDestination) {
        cg.freeRegs &= ~RegBit(kEAX);
        SetLoc(node, kLocInd + kEAX);
        SetDisp(node, 0);
        return;
    }
    if (ctorIntoTemp) return;
    switch (place) {
        case ResultPlace::kNone: SetLoc(node, kLocImm); break;
        case ResultPlace::kEax:
            cg.freeRegs &= ~RegBit(kEAX);
            SetLoc(node, kEAX);
            break;
        case ResultPlace::kPair:
            cg.freeRegs &= ~(RegBit(kEAX) | RegBit(kEDX));
            SetLoc(node, kLocPairEdxEax);
            break;
        case ResultPlace::kFpuTop:
            cg.fpuDepth += 1;
            if (cg.fpuDepth >= 1 && cg.fpuDepth <= 8) cg.fpuSlots[static_cast<std::size_t>(cg.fpuDepth)] = node;
            SetLoc(node, kLocFpuTop);
            break;
        case ResultPlace::kHidden: break;
    }
}

void InstallCalls() { SetGenProc(kNodeCall, GenCall); }

}  // namespace x86
