// Needs of calls: standard routines by id, routine calls with their register arguments and managed
// results, and array constructors.

#include "array_constructor_services.h"

#include <algorithm>
#include <cstring>

#include "managed_types.h"
#include "options.h"
#include "standard_routine_ids.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temp_handler_support.h"
#include "tree_nodes.h"
#include "type_records.h"

// Computes the register needs of calls and array constructors bottom-up: operands are walked
// first, their words are joined, and the node's own demands are added on top. Standard routines
// are told apart by the id in their symbol, while other calls are judged by argument forms, result
// type, calling convention and callee. Calls used as statements also open and close the shared use
// and definition sets. Along the way the scope is flagged when a managed result needs finalising,
// and an array constructor may be replaced by prebuilt data.
ArrayConstructorServices arrayConstructorServices{};

using namespace tempcalc;

namespace {

#ifdef QX_TARGET_X86
constexpr std::int32_t kCodePointerSize = 4;
#else
constexpr std::int32_t kCodePointerSize = 8;
#endif
// Code address plus data pointer: 8 bytes on x86, 16 elsewhere.
constexpr std::int32_t kMethodPointerSize = 2 * kCodePointerSize;
constexpr std::uint32_t kRoutineTakesSelf = 0x40;
constexpr std::uint32_t kProcTypeManaged = 0x10;

bool Typed(const Node* n) { return n->type && n->type->form != kFormUntyped; }
// The argument cells of a list, in order.
template <typename Visit>
void ForEachArg(Node* list, const Visit& visit) {
    for (Node* cell = list; cell; cell = cell->op2) {
        // The list may end in a bare argument instead of a cell. It is visited with cell and arg
        // equal, which is how a caller knows there are no cell flags to read.
        if (!TempIsKind(cell, kNodeArg)) {
            visit(cell, cell);
            return;
        }
        visit(cell, cell->op1);
    }
}

Node* FirstArg(Node* list) { return TempIsKind(list, kNodeArg) ? list->op1 : list; }
// Counts down along the cells, with a bare tail as the last argument. For cells holding a and b
// and a bare tail c, index 2 reaches c with the count at 0, and index 3 gives null.
Node* NthArg(Node* list, int index) {
    for (Node* cell = list; cell; cell = cell->op2, --index) {
        if (!TempIsKind(cell, kNodeArg)) return index == 0 ? cell : nullptr;
        if (index == 0) return cell->op1;
    }
    return nullptr;
}

NeedWord AllArgs(Node* list) {
    NeedWord w = 0;
    ForEachArg(list, [&](Node*, Node* arg) { w = NeedJoin(w, TempWalk(arg)); });
    return w;
}

bool IntegerForm(Node* n) { return TempForm(n) == kFormInteger; }

// The second argument's type picks the width. The 64-bit compare-exchange instruction fixes
// EDX:EAX and ECX:EBX; in position-independent mode ESI is asked for in place of EBX.
NeedWord AtomicCmpExchange(Node* n) {
    Node* args = n->op2;
    bool wide = TempIsInt64(NthArg(args, 1));
    NeedWord w =
        wide ? NeedAtLeastG(kNeedEAX | kNeedEDX | kNeedECX | kNeedEDI | (TempPicMode() ? kNeedESI : kNeedEBX), 4)
             : NeedAtLeastG(kNeedEAX, 2);
    NeedWord t = TempWalk(NthArg(args, 0));
    w = NeedJoin(w, t);
    w = NeedJoin(w, TempWalk(NthArg(args, 1)));
    w = NeedJoin(w, TempWalk(NthArg(args, 2)));
    Node* fourth = NthArg(args, 3);
    if (fourth) w = NeedJoin(w, TempWalk(fourth));
    // A target that itself needs registers has to be held beside the operands. In the narrow case
    // a base of 2 becomes 3, and a fourth argument adds one more, giving 4.
    if (t != 0) {
        if (wide)
            w = NeedGCount(w) >= 4 ? NeedJoin(w, kNeedESI) : NeedPlusG(w);
        else
            w = NeedAtLeastG(w, 3);
    }
    if (fourth) w = NeedPlusG(w);
    return w;
}

// Ids common to both targets are settled first, then those of the target, and what remains falls
// to the general rule at the end.
NeedWord StdCallNeed(Node* n, std::int32_t id) {
    Node* args = n->op2;
    switch (id) {
        case kStdRoutineSetLength: {
            TempBeginSets(n);
            NeedWord w = NeedWithCall(AllArgs(args));
            TempEndSets(n);
            return w;
        }
        case kStdRoutineDefault: {
            TypeRecord* t = TempType(FirstArg(args));
            // A managed default value that is not built in place lives in a temporary, which the
            // routine must finalise.
            if (t && MustDestroy(t) && !(n->nodeFlags & kExtraInPlace)) TempScopeFlag(kScopeFinalisationFrame);
            return NeedWithCall(AllArgs(args));
        }
        // Walks nothing and hands back the need word the node already carries.
        case kStdRoutineReturnAddress: TempScopeFlag(kScopeReadsReturnAddress); return NodeTemps(n);
        case kStdRoutineAddressOfReturnAddress: TempScopeFlag(kScopeReadsReturnAddress); return NeedAtLeastG(0, 1);
        case kStdRoutineAtomicCmpExchange: return AtomicCmpExchange(n);
        case kStdRoutineAtomicExchange:
        case kStdRoutineAtomicIncrement:
        case kStdRoutineAtomicDecrement: return NeedJoin(NeedAtLeastG(0, 2), AllArgs(args));
        case kStdRoutineMemoryBarrier:
            // Clears the gathered sets as well as the node's own, so the barrier records no use or
            // definition of a variable.
            useSet = dDefSet = pDefSet = 0;
            {
                StmtSets& sets = StmtSetsOf(n);
                sets.use = sets.dDef = sets.pDef = 0;
            }
            return NeedAtLeastG(0, 1);
        default: break;
    }
#ifdef QX_TARGET_X86
    switch (id) {
        // The integer form works in EAX and EDX, so a plain variable needs 2 registers, or 3 with
        // the overflow check. Other forms need one floating-point slot.
        case kStdRoutineAbs: {
            NeedWord w = TempWalk(FirstArg(args));
            std::uint8_t f = TempForm(n);
            if (f == kFormInteger || f == kFormInt64) {
                w = NeedAtLeastG(NeedJoin(w, kNeedEAX | kNeedEDX), 2);
                if (n->nodeFlags & kNodeOverflowCheck) w = NeedPlusG(w);
                return w;
            }
            return NeedAtLeastF(w, 1);
        }
        case kStdRoutineSqr: {
            NeedWord w = TempWalk(FirstArg(args));
            std::uint8_t f = TempForm(n);
            if (f == kFormInteger) return NeedAtLeastG(NeedJoin(w, kNeedEAX | kNeedEDX), 2);
            if (f == kFormReal) return NeedAtLeastF(w, 1);
            // Forms other than integer and real, such as Int64, are treated as a call.
            return NeedWithCall(w);
        }
        case kStdRoutineBuiltInArcTan2:
            return NeedAtLeastF(NeedJoin(TempWalk(NthArg(args, 0)), TempWalk(NthArg(args, 1))), 2);
        case kStdRoutineBuiltInCos:
        case kStdRoutineBuiltInSin:
        case kStdRoutineBuiltInSqrt: return NeedAtLeastF(TempWalk(FirstArg(args)), 1);
        case kStdRoutineBuiltInArcTan:
        case kStdRoutineBuiltInLn:
        case kStdRoutineBuiltInLnXPlus1:
        case kStdRoutineBuiltInLog10:
        case kStdRoutineBuiltInLog2:
        case kStdRoutineBuiltInTan: return NeedAtLeastF(TempWalk(FirstArg(args)), 2);
        default: break;
    }
#else
    switch (id) {
        case kStdRoutineVarArgGetValue: return NeedJoin(NeedAtLeastG(0, 1), AllArgs(args));
        case kStdRoutineVarArgStart:
        case kStdRoutineVarArgCopy:
        case kStdRoutineVarArgEnd: {
            useSet = dDefSet = pDefSet = 0;
            Node* first = FirstArg(args);
            NeedWord w;
            // For start and copy, a first argument that is a register local is written, not read,
            // so it is recorded as a definition and not walked. VarArgEnd walks it like any
            // operand.
            if (id != kStdRoutineVarArgEnd && TempRegLocal(first)) {
                TempDef(NodeSym(first));
                w = 0;
            } else {
                w = TempWalk(first);
            }
            if (id == kStdRoutineVarArgCopy) w = NeedJoin(w, TempWalk(NthArg(args, 1)));
            StmtSets& sets = StmtSetsOf(n);
            sets.use = useSet;
            sets.dDef = dDefSet;
            sets.pDef = pDefSet;
            return w;
        }
        default: break;
    }
#endif
    Node* first = FirstArg(args);
    NeedWord w = TempWalk(first);
    // Integer in and integer out is taken as inline work in EAX and EDX; any other combination
    // counts as a call.
    if (IntegerForm(n) && IntegerForm(first)) return NeedAtLeastG(NeedJoin(w, kNeedEAX | kNeedEDX), 2);
    return NeedWithCall(w);
}

NeedWord TempStdCall(Node* n) {
    Node* routine = n->op1;
    // The routine symbol's value holds the id; -1 stands in when op1 is not a symbol leaf.
    std::int32_t id = routine && IsSymbolLeaf(routine) ? static_cast<std::int32_t>(NodeSym(routine)->value) : -1;
    return TempStore(n, StdCallNeed(n, id));
}

bool ManagedOrStructured(TypeRecord* t) {
    if (!t) return false;
    if (t->form > kFormReal || t->form == kFormDynArray) return true;
    return t->form == kFormProcedure && (t->proc.routineFlags & kProcTypeManaged);
}

// An out argument's location that is finalised before the call.
bool FinalisedOutLocation(Node* cell, Node* arg) {
    // The flag sits on the argument cell, and the location is found beneath the address-of node.
    if (!(cell->nodeFlags & kExtraOutArgument) || !TempIsKind(arg, kNodeAddressOf)) return false;
    Node* location = arg->op1;
    TypeRecord* t = TempType(location);
    if (!t || !MustDestroy(t)) return false;
    // Unsafe interface references are not counted and so are not finalised here, including the
    // current routine's own result when its type is unsafe. CollectManagedSet leaves that result
    // out too.
    if (t->form == kFormInterface) {
        if (TempUnsafe(location)) return false;
        if (location && IsSymbolLeaf(location) && scope && NodeSym(location) == scope->resultVar && routine &&
            TempUnsafeResult(CodeGenInstantiatedType(routine->type)))
            return false;
    }
    return true;
}

// Joins the needs of arguments and callee, then adds what the calling convention, a hidden result
// and an indirect callee demand. The order counts: the callee's word is needed for the register
// total, and the sets may close only after both have been walked.
NeedWord TempCall(Node* n) {
    // An untyped call is a statement and owns its sets; a typed one sits inside another statement
    // and leaves what it gathers to that one.
    bool statement = !Typed(n);
    if (statement) TempBeginSets(n);
    NeedWord w = kNeedCallMark;
    int regArgs = 0;
    NeedWord argWord = NeedAtLeastB(NeedAtLeastG(0, 1), 1);
    Node* firstCell = TempIsKind(n->op2, kNodeArg) ? n->op2 : nullptr;
    ForEachArg(n->op2, [&](Node* cell, Node* arg) {
        argWord = NeedJoin(argWord, TempWalk(arg));
        std::uint8_t f = TempForm(arg);
        if (f == kFormReal || f == kFormRecord) argWord = NeedAtLeastB(NeedAtLeastG(argWord, 2), 2);
        // Real arguments are not counted as register arguments.
        if (f != kFormReal) ++regArgs;
        if (cell != arg && FinalisedOutLocation(cell, arg)) argWord = NeedAtLeastG(NeedWithCall(argWord), 1);
    });
    if (n->op2) {
        // The first cell carries the joined word of all the arguments, not just its own. A single
        // bare argument has no cell to hold it.
        if (firstCell) SetNodeTemps(firstCell, argWord);
        w = NeedJoin(w, argWord);
    }
    Node* callee = n->op1;
    NeedWord c = TempWalk(callee);
    w = NeedJoin(w, c);
    if (statement) TempEndSets(n);
    TypeRecord* rt = TempRoutineType(callee);
    TypeRecord* result = TempType(n);
    if (Typed(n) && ManagedOrStructured(result) && !(result->form == kFormInterface && TempUnsafeResult(rt))) {
        // A managed or structured result is returned through a hidden argument, which takes up a
        // register like the others.
        ++regArgs;
        if (MustDestroy(result) && !(n->nodeFlags & kExtraInPlace)) TempScopeFlag(kScopeFinalisationFrame);
        if (rt && rt->proc.callConv == kCallConvSafecall && firstCell) {
            // The first cell is given the call need as well, and the call's own word has to follow
            // it.
            NeedWord cellWord = NeedAtLeastG(NeedWithCall(NodeTemps(firstCell)), 1);
            SetNodeTemps(firstCell, cellWord);
            w = NeedJoin(w, cellWord);
        }
    }
    // At most three arguments travel in registers. An integer, a real and an integer with a string
    // result count 2 + 1 = 3, and a callee that needs registers of its own raises the minimum to
    // 4.
    if (rt && rt->proc.callConv == kCallConvRegister) w = NeedAtLeastG(w, std::min(regArgs, 3) + (c != 0 ? 1 : 0));
    w = NeedWithCall(w);
    // An indirect callee needs a register for its address, and a method pointer one more for its
    // data half. A callee of any other size is an internal error.
    if (callee && (callee->kind <= kSymAbsolute || callee->kind > kNodeConst)) {
        w = NeedPlusG(w);
        std::int32_t size = TempSize(callee);
        if (size == kMethodPointerSize)
            w = NeedPlusG(w);
        else if (size != kCodePointerSize)
            InternalError("T", kTCallPointerSize);
    } else if (callee && callee->kind > kSymClassVar && callee->kind <= kSymType) {
        if (rt && (rt->proc.routineFlags & kRoutineTakesSelf)) {
            TypeRecord* listType = n->op2 ? TempType(n->op2) : nullptr;
            // A call that takes Self needs a further register unless the argument list has a class
            // reference type.
            if (!(listType && listType->form == kFormClassRef)) w = NeedPlusG(w);
        }
        if (NodeSym(callee)->flags & kSymManagedRef) w = NeedJoin(w, kNeedESI);
    }
    return TempStore(n, w);
}

bool Literal(Node* e) { return e && ((IsSymbolLeaf(e) && e->kind == kSymConst) || TempIsConst(e)); }

// Either turns an all-literal constructor into prebuilt data or adds up the needs of its elements.
// The element type of a dynamic array is read through the static array type behind it.
NeedWord TempArrayConstructor(Node* n) {
    TypeRecord* arrayType = TempType(n);
    TypeRecord* elementType = nullptr;
    TypeRecord* staticType = arrayType;
    if (staticType && staticType->form == kFormDynArray)
        staticType = CodeGenInstantiatedType(staticType->dyn.arrayType);
    if (staticType && staticType->form == kFormArray)
        elementType = CodeGenInstantiatedType(staticType->arr.elementType);
    Node* elements = n->op1;
    ArrayConstructorInfo info{};
    // With no service installed, info stays zeroed and valid remains 0, so the element-by-element
    // path is taken.
    if (arrayConstructorServices.countLiterals) arrayConstructorServices.countLiterals(&info, elementType, elements);
    bool allLiterals = info.valid != 0 && elements != nullptr;
    int count = 0;
    ForEachArg(elements, [&](Node*, Node* e) {
        ++count;
        if (!Literal(e)) allLiterals = false;
    });
    // An empty constructor does not take this path, because both the list and the count are
    // checked.
    if (allLiterals && count > 0 && arrayConstructorServices.buildInitialData) {
        Node* data = arrayConstructorServices.buildInitialData(arrayType, elementType, elements);
        NeedWord w = TempWalk(data);
        // The constructor becomes the tree: in place when that tree's node fits the constructor's
        // record, else as its only operand.
        if (data && !IsSymbolLeaf(data) && NodeSizeOf(data->kind) <= NodeSizeOf(n->kind)) {
            // Overwriting the node keeps the parent's pointer to it valid. The size test stops the
            // copy from running past the record, and afterwards n has the data node's kind, so the
            // need word is stored on the new form.
            std::memcpy(static_cast<void*>(n), data, static_cast<std::size_t>(NodeSizeOf(data->kind)));
        } else {
            n->op1 = data;
            n->op2 = nullptr;
        }
        return TempStore(n, w);
    }
    NeedWord w = arrayConstructorServices.shouldUseInitialData && arrayConstructorServices.shouldUseInitialData(&info)
                     ? NeedAtLeastG(kNeedECX, 3)
                     : NeedWord{0};
    ForEachArg(elements, [&](Node*, Node* e) {
        w = NeedJoin(w, TempWalk(e));
        // Elements of a form beyond kFormInt64 are stored through a call and need two registers;
        // simpler ones need one. For two plain integers the result is 1, or 3 when initial data is
        // used for part of the list.
        if (TempForm(e) > kFormInt64)
            w = NeedAtLeastG(NeedWithCall(w), 2);
        else
            w = NeedAtLeastG(w, 1);
    });
    return TempStore(n, w);
}

}  // namespace

// Has to run after the table has been cleared, since it fills only these three slots.
void InstallCallNeeds() {
    tempProc[172] = TempStdCall;
    tempProc[kNodeCall] = TempCall;
    tempProc[kNodeListLiteral] = TempArrayConstructor;
}
