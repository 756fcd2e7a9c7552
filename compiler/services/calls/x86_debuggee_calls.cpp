// Calls into the stopped debuggee by the x86 conventions: the hidden and declared arguments laid
// out in a 1024-byte area (downward for register and pascal, upward for cdecl, stdcall and
// safecall) and in the three argument registers EAX, EDX and ECX (register convention only),
// the stack part copied to stack space the kernel reserves, and the kernel given EBX (the code),
// ESI (the dwords to push), EDI (their block) and EBP (its return token). A callee that fails
// comes back with its status in ECX.

#include "debuggee_calls.h"

#ifdef QX_TARGET_X86

#include <algorithm>
#include <cstring>

#include "attributes.h"
#include "call_frames.h"
#include "constant_folding.h"
#include "debuggee_access.h"
#include "debuggee_call_values.h"
#include "debuggee_temporaries.h"
#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "enclosing_routine.h"
#include "evaluator_client.h"
#include "evaluator_services.h"
#include "expression_values.h"
#include "managed_types.h"
#include "memory.h"
#include "register_cache.h"
#include "routine_flags.h"
#include "runtime_helper_calls.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "x86_call_arguments.h"

namespace {

// Internal errors of x86 debuggee calls (tag "B").
enum : int {
    kBX86CallConvention = 1674,
    kBX86ResultForm = 1675,
    kBX86ArgumentType = 1676,
    kBX86ResultRegister = 1677,
    kBX86ResultSize = 1678,
    kBX86ResultLocation = 1679,
};

// Statuses of a call.
enum : std::int32_t {
    kX86CallInaccessible = 1,  // "Inaccessible value"
    kX86CallEliminated = 2,    // "Function to be called, %s, was eliminated by linker"
    kX86CallIllegal = 3,       // "Expression illegal in evaluator"
};

constexpr std::uint32_t kX86ProcFlagNoLines = 0x200;
constexpr std::uint8_t kX86SymFlagNested = 0x80;
// Register codes of results: EAX (EDX:EAX) and the x87 top.
constexpr std::uint32_t kX86ResultEax = 0;
constexpr std::uint32_t kX86ResultSt0 = 107;
// The x87 top in the kernel's register record.
constexpr std::size_t kX86RecordSt0 = 52;

bool X86IsRoutine(std::uint8_t kind) { return kind == kSymProc || kind == kSymStringPool; }
bool X86IsVirtual(std::uint8_t kind) { return kind >= kSymMethod && kind <= kSymDestructor; }

// A resolved forward or alias declaration, and an import entry, stand for their target.
Symbol* X86Target(Symbol* s) {
    while (s && s->level < 0 && s->kind < kSymKindCount && (impSymDesc[s->kind] & 0x01) && s->value)
        s = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value));
    return s;
}

// A record constructor: a constructor of a record, or of a helper of a record.
bool X86IsRecordConstructor(Symbol* routine, const TypeRecord* procType) {
    if (!routine || routine->kind != kSymProc || !(procType->proc.routineFlags & kProcFlagConstructor)) return false;
    TypeRecord* owner = GetContainerType(routine);
    if (!owner) return false;
    if (owner->form == kFormRecord) return true;
    if (!(procType->proc.routineFlags & kProcFlagInHelper) || owner->form != kFormHelper) return false;
    TypeRecord* extended = UnderlyingType(owner->st.cls.extendedType);
    return extended && extended->form == kFormRecord;
}

bool X86IsConstantNode(Node* n) { return n && !IsSymbolLeaf(n) && n->kind == kNodeConst; }

// A node that carries a value already evaluated.
Node* ReadyNode(const ExprValue& value) {
    auto* held = static_cast<ExprValue*>(ExprAllocZ(sizeof(ExprValue)));
    *held = value;
    Node* n = MakeOp(kNodeEmpty, value.type, nullptr, nullptr);
    n->value = held;
    return n;
}

void X86ArgumentValue(Node* argument, ExprValue* value) {
    if (argument && !IsSymbolLeaf(argument) && argument->kind == kNodeEmpty && argument->value) {
        *value = *static_cast<ExprValue*>(argument->value);
        return;
    }
    GetValue(argument, value, 1);
}

// Self of an instance: a class's 4-byte reference, or the address of a record or old-style object.
int X86SelfWord(ExprValue* self, std::uint32_t* word) {
    TypeRecord* t = UnderlyingType(self->type);
    if (t && (t->form == kFormRecord || t->form == kFormObject)) return DebuggeeAddress32(self, word);
    return RegisterWord32(self, word);
}

enum class X86Result { kNone, kRegister, kSt0, kTemporary };

struct X86Call {
    std::uint8_t area[kX86ArgArea] = {};
    std::int32_t position = 0;
    bool downward = false;
    std::uint32_t slots[3] = {};
    int nextSlot = 3;
    std::uint8_t cc = kCallRegister;
    int failed = 0;

    void Constant(std::uint32_t word) { position = PushConstant32(word, area, position, downward); }
    void Value(ExprValue* v) { position = PushValue32(v, area, position, downward, &failed); }
    void Address(ExprValue* v) { position = PushAddress32(v, area, position, downward, &failed); }
    bool SlotFree() const { return nextSlot <= 2; }
    void Slot(std::uint32_t word) { slots[nextSlot++] = word; }
};

// The result as the registers left it (location kind 1).
void X86RegisterResult(X86Result in, const dbeval32::REGISTERS& after, ExprValue* result) {
    TypeRecord* t = result->type;
    const auto* record = reinterpret_cast<const std::uint8_t*>(&after);
    result->location = {};
    if (in == X86Result::kSt0) {
        long double x = 0;
        std::memcpy(&x, record + kX86RecordSt0, 10);
        SetValuePtr(result, MakeReal(x));
        return;
    }
    if (in != X86Result::kRegister) InternalError("B", kBX86ResultRegister);
    switch (t->form) {
        case kFormClass:
        case kFormSet:
        case kFormShortString:
        case kFormArray:
        case kFormRecord:
        case kFormObject: {
            std::int32_t n = std::clamp(t->size, 0, static_cast<std::int32_t>(sizeof after));
            auto* bytes = static_cast<std::uint8_t*>(ExprAllocZ((n + 3) & ~3));
            std::memcpy(bytes, record, static_cast<std::size_t>(n));
            result->location.kind = kLocCompiler;
            result->location.address = reinterpret_cast<std::uintptr_t>(bytes);
            // A class reference read from a location is held in a cell, as the formatter reads it.
            if (t->form == kFormClass)
                VDSetValue64(result, after.r32.eax);
            else
                SetValuePtr(result, bytes);
            return;
        }
        default: break;
    }
    std::uint32_t eax = after.r32.eax;
    bool negative = (typeDesc[t->form] & kTdOrdinal) && t->ord.low < 0;
    switch (t->size) {
        case 1:
            result->value = negative
                                ? static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(eax)))
                                : static_cast<std::uint8_t>(eax);
            return;
        case 2:
            result->value = negative
                                ? static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(eax)))
                                : static_cast<std::uint16_t>(eax);
            return;
        case 4: result->value = eax; return;
        case 8: VDSetValue64(result, (std::uint64_t{after.r32.edx} << 32) | eax); return;
        default: InternalError("B", kBX86ResultSize);
    }
}

// A result written through a hidden pointer (location kind 2).
void X86TemporaryResult(ExprValue* result, int* failed) {
    TypeRecord* t = result->type;
    bool inPlace = t->form == kFormAnsiString || t->form == kFormWideString || t->form == kFormUnicodeString ||
                   t->form == kFormVariant;
    if (!inPlace) {
        auto* bytes = static_cast<std::uint8_t*>(ExprAllocZ((std::max(t->size, 1) + 3) & ~3));
        if (UserMemGet(bytes, result->location.address, t->size) != 0) {
            *failed = 1;
            return;
        }
        result->location = {kLocCompiler, 0, reinterpret_cast<std::uintptr_t>(bytes)};
    }
    FetchValue(result);
}

// The static link of a nested routine: the frame base of the innermost activation of the routine
// that encloses it, 0 when none is on the call stack.
std::uint32_t X86StaticLink(Symbol* routine) {
    Symbol* outer = FindOuterProc(routine);
    CallFrame* frames = CallFrames();
    unsigned count = GetCallCount();
    for (unsigned i = 0; outer && frames && i < count; ++i)
        if (frames[i].routine == outer) return static_cast<std::uint32_t>(frames[i].rbp);
    return 0;
}

// The code a virtual method runs for Self: the method table is Self itself for a class
// reference, else the dword at Self (at the table's offset in an old-style object).
int X86VirtualCode(Symbol* method, TypeRecord* selfType, std::uint32_t self, std::uint32_t* code) {
    TypeRecord* t = UnderlyingType(selfType);
    std::uint32_t table = self;
    if (!t || t->form != kFormClassRef) {
        std::uint32_t at = self;
        if (t && t->form == kFormObject) at += static_cast<std::uint32_t>(t->st.cls.vmtOffset);
        if (UserMemGet(&table, at, 4) != 0) return 1;
    }
    std::uint32_t slot = table + 4 * static_cast<std::uint32_t>(static_cast<std::int32_t>(method->slot));
    return UserMemGet(code, slot, 4) != 0 ? 1 : 0;
}

void X86CallBetween(Node* node, ExprValue* result, dbeval32::ADDRESS token) {
    X86Call call;
    Node* callee = node->op1;
    Node* arguments = node->op2;
    Symbol* routine = nullptr;

    // The routine: a routine or method symbol, one paired with a leading argument, or a procedure value.
    if (callee && IsSymbolLeaf(callee)) {
        routine = X86Target(NodeSym(callee));
    } else if (callee && callee->kind == kNodeArg && callee->op1 && IsSymbolLeaf(callee->op1)) {
        routine = X86Target(NodeSym(callee->op1));
        arguments = MakeArgNode(callee->op2, arguments);
        TypeRecord* rt = routine->type ? routine->type->proc.resultType : nullptr;
        node = MakeOp(kNodeCall, rt, callee->op1, arguments);
        result->type = rt ? (UnderlyingType(rt) ? UnderlyingType(rt) : rt) : VoidType();
    }
    if (routine && X86IsRoutine(routine->kind) && !(routine->flags & kSymFlagUsed)) {
        result->node = routine;
        result->error = kX86CallEliminated;
        return;
    }
    std::uint8_t calleeKind = routine ? routine->kind : static_cast<std::uint8_t>(kSymKindCount);
    if (routine && !X86IsRoutine(routine->kind) && !X86IsVirtual(routine->kind)) routine = nullptr;
    TypeRecord* procType = routine ? routine->type : UnderlyingType(callee ? NodeTypeOf(callee) : nullptr);
    if (!procType || procType->form != kFormProcedure) {
        result->error = kX86CallIllegal;
        call.failed = 1;
        CallFunction(token);
        return;
    }
    call.cc = procType->proc.callConv;
    if (call.cc > kCallSafecall) InternalError("B", kBX86CallConvention);
    std::uint32_t flags = procType->proc.routineFlags;
    bool methodPointer = !routine && IsMethodPointerType(procType);
    bool hasSelf = routine && (flags & kProcFlagHasSelf) && (routine->kind == kSymProc || X86IsVirtual(routine->kind));
    bool nested = routine && routine->kind == kSymProc && routine->level > 0 && (routine->flags & kX86SymFlagNested);

    // Where the result comes back.
    TypeRecord* rt = result->type;
    bool voidResult = !rt || rt->form == kFormUntyped;
    X86Result in = X86Result::kNone;
    bool resultPassed = false;  // the temporary's address is the constructor's first argument
    auto temporary = [&] {
        in = X86Result::kTemporary;
        if (ReserveTemp(result) != 0) call.failed = 1;
    };
    if (call.cc == kCallSafecall) {
        // The result travels through a hidden pointer; the routine answers its status in EAX.
        if (!voidResult) temporary();
    } else if (voidResult) {
        if ((calleeKind == kSymProc || calleeKind == kSymUnit) && (flags & kX86ProcFlagNoLines)) {
            result->error = kX86CallInaccessible;
            call.failed = 1;
        }
    } else {
        switch (rt->form) {
            case kFormBoolean:
            case kFormAnsiChar:
            case kFormWideChar:
            case kFormEnum:
            case kFormInteger:
            case kFormPointer:
            case kFormClass:
            case kFormClassRef:
            case kFormInt64: in = X86Result::kRegister; break;
            case kFormProcedure:
                if (IsMethodPointerType(rt))
                    temporary();
                else
                    in = X86Result::kRegister;
                break;
            case kFormReal: in = X86Result::kSt0; break;
            case kFormDynArray:
            case kFormShortString:
            case kFormAnsiString:
            case kFormWideString:
            case kFormUnicodeString:
            case kFormInterface: temporary(); break;
            case kFormRecord:
                if (X86IsRecordConstructor(routine, procType)) {
                    if (arguments && X86IsConstantNode(arguments->op1)) {
                        // The constructor builds the record in the temporary it is given for Self.
                        temporary();
                        ExprValue pointer{};
                        pointer.type = StdType(kStdPointer);
                        pointer.value = static_cast<std::uint32_t>(result->location.address);
                        arguments = MakeArgNode(ReadyNode(pointer), arguments->op2);
                        resultPassed = true;
                    } else {
                        in = X86Result::kRegister;
                    }
                    break;
                }
                [[fallthrough]];
            case kFormSet:
            case kFormArray:
            case kFormObject:
            case kFormVariant:
                if (!MustDestroy(rt) && rt->size <= 4)
                    in = X86Result::kRegister;
                else
                    temporary();
                break;
            case kFormInstantiated:
                result->error = kX86CallInaccessible;
                call.failed = 1;
                break;
            default: InternalError("B", kBX86ResultForm);
        }
    }

    // The area's direction and the register slots.
    bool registerCc = call.cc == kCallRegister;
    bool pascalCc = call.cc == kCallPascal;
    call.downward = registerCc || pascalCc;
    call.position = call.downward ? kX86ArgArea : 0;
    call.nextSlot = registerCc ? 0 : 3;
    bool resultInTemp = in == X86Result::kTemporary && !resultPassed && !call.failed;
    if (resultInTemp && (call.cc == kCallCdecl || call.cc == kCallStdcall)) call.Address(result);

    // Self and the static link.
    std::uint32_t self = 0;
    std::uint32_t code = 0;
    TypeRecord* selfType = nullptr;
    bool selfPlaced = false;
    std::uint32_t staticLink = 0;
    if (!call.failed && methodPointer) {
        ExprValue mp{};
        GetValue(callee, &mp, 1);
        if (mp.error)
            SetError(&mp, &call.failed, result);
        else if (mp.location.kind != kLocDebuggee) {
            result->error = kX86CallIllegal;
            call.failed = 1;
        } else if (UserMemGet(&code, mp.location.address, 4) != 0 || UserMemGet(&self, mp.location.address + 4, 4) != 0)
            call.failed = 1;
        selfPlaced = true;
    } else if (!call.failed && nested) {
        staticLink = X86StaticLink(routine);
        if (call.downward) call.Constant(staticLink);
    } else if (!call.failed && hasSelf && arguments) {
        Node* first = arguments->op1;
        arguments = arguments->op2;
        ExprValue instance{};
        X86ArgumentValue(first, &instance);
        selfType = instance.type;
        if (instance.error)
            SetError(&instance, &call.failed, result);
        else if (X86SelfWord(&instance, &self))
            call.failed = 1;
        selfPlaced = true;
    }
    if (selfPlaced && !call.failed) {
        if (registerCc)
            call.Slot(self);
        else if (!pascalCc)
            call.Constant(self);
    }

    // The declared arguments by the form of their values.
    for (Node* list = arguments; list && !call.failed; list = list->op2) {
        Node* argument = list->op1;
        ExprValue value{};
        X86ArgumentValue(argument, &value);
        if (value.error) {
            SetError(&value, &call.failed, result);
            break;
        }
        TypeRecord* t = UnderlyingType(value.type);
        if (!t || t->form == kFormUntyped || t->form > kFormText) InternalError("B", kBX86ArgumentType);
        std::uint32_t word = 0;
        if (t->form == kFormReal || t->form == kFormInt64 || IsMethodPointerType(t)) {
            call.Value(&value);
        } else if (t->size == 3) {
            // Three bytes never travel in a register: a stack dword, as the callee expects it.
            call.Value(&value);
        } else if (t->size <= 4 && t->form != kFormShortString && t->form != kFormVariant) {
            if (!call.SlotFree())
                call.Value(&value);
            else if (RegisterWord32(&value, &word) == 0)
                call.Slot(word);
            else
                call.failed = 1;
        } else if (call.SlotFree()) {
            if (DebuggeeAddress32(&value, &word) == 0)
                call.Slot(word);
            else
                call.failed = 1;
        } else {
            TypeRecord* nodeType = argument ? UnderlyingType(NodeTypeOf(argument)) : nullptr;
            bool byValue = (t->form == kFormRecord || t->form == kFormVariant) &&
                           (call.cc == kCallCdecl || call.cc == kCallStdcall || call.cc == kCallSafecall);
            if (nodeType && nodeType->form == kFormPointer)
                call.Address(&value);
            else if (byValue)
                call.Value(&value);
            else
                call.Address(&value);
        }
        if (call.failed && value.error) SetError(&value, &call.failed, result);
    }

    // The hidden values that come after the arguments.
    if (!call.failed && !resultPassed) {
        if (pascalCc) {
            if (resultInTemp) call.Address(result);
            if (selfPlaced) call.Constant(self);
        } else if (registerCc) {
            if (resultInTemp) {
                if (call.SlotFree())
                    call.Slot(static_cast<std::uint32_t>(result->location.address));
                else
                    call.Address(result);
            }
        } else if (call.cc == kCallSafecall && resultInTemp) {
            call.Address(result);
        }
    }
    if (!call.failed && !call.downward && staticLink) call.Constant(staticLink);

    // The argument block on the debuggee's stack.
    std::int32_t size = call.downward ? kX86ArgArea - call.position : call.position;
    std::uint64_t top = 0;
    if (!call.failed) {
        if (size > kX86ArgArea || size < 0) {
            call.failed = 1;
        } else {
            top = ReserveStackSpace(static_cast<std::uint32_t>(size));
            const std::uint8_t* used = call.downward ? call.area + call.position : call.area;
            if (!top || (size > 0 && UserMemPut(top - static_cast<std::uint64_t>(size), used, size) != 0))
                call.failed = 1;
        }
    }

    // The code address.
    if (!call.failed) {
        if (routine && X86IsRoutine(routine->kind)) {
            ValueLocation at{};
            if (CvtLinkAddrToAddress(routine, routine->value, &at) != 0) {
                result->node = routine;
                result->error = kX86CallInaccessible;
                call.failed = 1;
            } else {
                code = static_cast<std::uint32_t>(at.address);
            }
        } else if (routine) {
            if (X86VirtualCode(routine, selfType, self, &code)) call.failed = 1;
        } else if (!methodPointer) {
            ExprValue variable{};
            GetValue(callee, &variable, 1);
            if (variable.error || RegisterWord32(&variable, &code) != 0 || code == 0) {
                if (!variable.error) variable.error = kX86CallInaccessible;
                SetError(&variable, &call.failed, result);
            }
        }
    }

    if (call.failed || code == 0) {
        // Nothing runs; the kernel gets its token back to close the call.
        CallFunction(token);
        if (!result->error) result->error = kX86CallIllegal;
        return;
    }
    dbeval32::REGISTERS regs{};
    GetRegisters(&regs);
    regs.r32.eax = call.slots[0];
    regs.r32.edx = call.slots[1];
    regs.r32.ecx = call.slots[2];
    regs.r32.ebx = code;
    regs.r32.esi = static_cast<std::uint32_t>(size / 4);
    regs.r32.edi = static_cast<std::uint32_t>(top - static_cast<std::uint64_t>(size));
    regs.r32.ebp = token;
    SetRegisters(&regs);
    if (!CallFunction(0)) call.failed = 1;
    dbeval32::REGISTERS after{};
    GetRegisters(&after);
    if (after.r32.ecx != 0) {
        // The callee failed in the debuggee: its status, with EAX and EDX as the data.
        result->error = static_cast<std::int32_t>(after.r32.ecx);
        result->errorArg1 = after.r32.eax;
        result->errorArg2 = after.r32.edx;
        return;
    }
    if (call.failed) {
        result->error = kX86CallInaccessible;
        return;
    }
    switch (in) {
        case X86Result::kNone: return;
        case X86Result::kRegister:
            result->location.registerNo = kX86ResultEax;
            X86RegisterResult(in, after, result);
            return;
        case X86Result::kSt0:
            result->location.registerNo = kX86ResultSt0;
            X86RegisterResult(in, after, result);
            return;
        case X86Result::kTemporary:
            X86TemporaryResult(result, &call.failed);
            if (call.failed && !result->error) result->error = kX86CallInaccessible;
            return;
    }
    InternalError("B", kBX86ResultLocation);
}

}  // namespace

void EvaluateCall(Node* call, ExprValue* result) {
    RefreshRegs();
    dbeval32::ADDRESS token = StartFuncCall();
    TypeRecord* type = call->type;
    *result = {};
    result->type = UnderlyingType(type) ? UnderlyingType(type) : type;
    result->location.registerNo = static_cast<std::uint32_t>(-1);
    if (!token) {
        result->error = kX86CallInaccessible;
        return;
    }
    X86CallBetween(call, result, token);
    DoneFuncCall();
}

void InstallDebuggeeCallServices() {
    evaluatorServices.evaluateCall = EvaluateCall;
    InstallDebuggeeClassTests();
    evaluatorServices.intfCast = IntfCast;
}

#endif
