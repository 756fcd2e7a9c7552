// Calls into the stopped debuggee. Four register positions, each either an integer or a floating
// register, then stack words; Self, a static link or a method pointer's data takes the first
// position, a hidden result pointer the next (or the last one for safecall routines).

#include "debuggee_calls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "attributes.h"
#include "call_frames.h"
#include "constant_folding.h"
#include "debuggee_access.h"
#include "debuggee_call_arguments.h"
#include "debuggee_call_run.h"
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
#include "target_pointer.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// An import entry stands for the symbol it was copied from.
Symbol* ImportTarget(Symbol* s) {
    while (s && s->level < 0 && s->kind < kSymKindCount && (impSymDesc[s->kind] & 0x01) && s->value)
        s = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value));
    return s;
}

// A class operand of "is" and "as": a class names its method table, whose address is the class
// reference the helpers compare with (the table's own bytes are no value); any other operand is
// evaluated.
void ClassOperand(Node* node, ExprValue* value) {
    Symbol* table = nullptr;
    // The analyser refers to a class's table through a reference node.
    while (node && !IsSymbolLeaf(node) && node->kind == kFoldWeakRef && node->op1) node = node->op1;
    if (node && IsSymbolLeaf(node)) {
        Symbol* sym = ImportTarget(NodeSym(node));
        if (sym->kind == kSymClassVmt) table = sym;
        TypeRecord* t = sym->kind == kSymType ? UnderlyingType(sym->type) : nullptr;
        if (t && t->form == kFormClass) table = ImportTarget(t->st.cls.vmtSym);
    }
    if (!table) {
        GetValue(node, value, 1);
        FetchValue(value);
        return;
    }
    *value = {};
    ValueLocation at{};
    if (CvtLinkAddrToAddress(table, table->value, &at) != 0) {
        value->error = kValueNotAvailable;
        return;
    }
    if (kTargetPointerBytes == 4)
        value->value = static_cast<std::uint32_t>(at.address);
    else
        VDSetValue64(value, at.address);
}

// Both operands of "is" or "as", or the first one's error in out.
bool PairOperands(Node* left, Node* right, ExprValue* instance, ExprValue* cls, ExprValue* out) {
    GetValue(left, instance, 1);
    FetchValue(instance);
    if (!instance->error) ClassOperand(right, cls);
    const ExprValue& failed = instance->error ? *instance : *cls;
    if (!failed.error) return true;
    out->error = failed.error;
    out->errorArg1 = failed.errorArg1;
    out->errorArg2 = failed.errorArg2;
    return false;
}

void EvaluateIsNodes(Node* left, Node* right, ExprValue* out) {
    ExprValue object{}, cls{};
    if (PairOperands(left, right, &object, &cls, out)) EvaluateIs(&object, &cls, out);
}

void EvaluateCast2Nodes(Node* left, Node* right, ExprValue* out) {
    ExprValue intf{}, cls{};
    if (PairOperands(left, right, &intf, &cls, out)) EvaluateCast2(&cls, &intf, out);
}

}  // namespace

#ifndef QX_TARGET_X86

namespace {

// Internal errors of calls into the debuggee (tag "B").
enum : int {
    kBResultForm = 1657,
    kBResultRegister = 1658,
    kBResultSize = 1659,
    kBCallArgumentForm = 1660,
};

// Error codes of a call.
enum : std::int32_t {
    kCallNotPossible = 1,  // "Inaccessible value"
    kCallEliminated = 2,   // "Function to be called, %s, was eliminated by linker"
    kCallBeforeCall = 3,
};

// Procedure flag of a main block or a routine without source lines.
constexpr std::uint32_t kProcFlagNoLines = 0x200;
// Symbol flag of a routine nested in another one.
constexpr std::uint8_t kSymFlagNested = 0x80;
// Symbol flag of a routine the linker kept.
constexpr std::uint8_t kSymFlagHasCode = kSymFlagUsed;
// Register numbers of results.
constexpr std::uint32_t kAccumulator = 0;
constexpr std::uint32_t kXmm0 = 16;

bool CallIsRoutine(std::uint8_t kind) { return kind == kSymProc || kind == kSymStringPool; }
bool CallIsMethod(std::uint8_t kind) { return kind >= kSymMethod && kind <= kSymDestructor; }
bool CallIsWordSize(std::int32_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }
bool CallIsMethodPointer(const TypeRecord* t) {
    return t && t->form == kFormProcedure && (t->proc.routineFlags & kProcFlagOfObject);
}

// Where the result comes back.
enum class ResultIn { kNothing, kAccumulator, kXmm0, kTemporary };

// The four register positions; every argument advances the integer and the floating register.
struct CallPositions {
    std::int32_t intReg = kArgRegNone;
    std::int32_t floatReg = kArgFloatStart;
    std::int32_t intCount = 0;
    std::int32_t floatCount = 0;
    bool taken = false;

    void Advance() {
        floatReg = AllocateNextArgRegx64(floatReg, &floatCount);
        intReg = AllocateNextArgRegx64(intReg, &intCount);
        taken = true;
    }
};

struct PreparedCall {
    DebuggeeCallArgs args;
    CallPositions pos;
    int failed = 0;

    // A word in the current integer position, or on the stack once the positions are used up;
    // the positions advance.
    void PassWord(std::uint64_t word) {
        if (pos.intReg != kArgRegNone)
            args.intRegs[pos.intReg] = word;
        else
            args.stackOffset = PushConstant(word, args.stack, args.stackOffset, true);
        pos.Advance();
    }
};

// A record constructor: a constructor of a record, or of a record helper whose extended type is
// a record.
bool IsRecordConstructor(Symbol* routine, const TypeRecord* procType) {
    if (!routine || !(procType->proc.routineFlags & kProcFlagConstructor)) return false;
    TypeRecord* owner = GetContainerType(routine);
    if (!owner) return false;
    if (owner->form == kFormRecord) return true;
    if (!(procType->proc.routineFlags & kProcFlagInHelper) || owner->form != kFormHelper) return false;
    TypeRecord* extended = UnderlyingType(owner->st.cls.extendedType);
    return extended && extended->form == kFormRecord;
}

bool IsConstantArgument(Node* n) {
    if (!n) return false;
    if (IsSymbolLeaf(n)) return n->kind == kSymConst || n->kind == kSymType;
    return n->kind == kNodeConst || (n->valueFlags & kValConstant);
}

// An argument's value: a ready value as it is, any other evaluated with calls allowed.
void ArgumentValue(Node* argument, ExprValue* value) {
    if (argument && !IsSymbolLeaf(argument) && argument->kind == kNodeEmpty && argument->value) {
        *value = *static_cast<ExprValue*>(argument->value);
        return;
    }
    GetValue(argument, value, 1);
}

// Self's word: the instance's 8 bytes, or the address of a record or old-style object.
int SelfWord(ExprValue* self, std::uint64_t* word) {
    *word = 0;
    TypeRecord* t = UnderlyingType(self->type);
    if (t && (t->form == kFormRecord || t->form == kFormObject)) return ArgumentAddress(self, word);
    if (self->location.kind != kLocNowhere && !self->isReference) {
        if (int r = FetchFromAddress(word, &self->location, t && t->size < 8 ? t->size : 8)) {
            self->error = r;
            return 1;
        }
        return 0;
    }
    *word = t && t->size > 4 ? VDGetValue64(*self) : ValueLow32(*self);
    return 0;
}

// The frame base of the innermost activation of routine on the call stack.
bool FrameBaseOf(Symbol* routine, std::uint64_t* base) {
    CallFrame* frames = CallFrames();
    unsigned count = GetCallCount();
    for (unsigned i = 0; frames && i < count; ++i) {
        if (frames[i].routine != routine) continue;
        *base = frames[i].rbp;
        return true;
    }
    return false;
}

// The code a virtual method runs for Self: the method table is Self itself for a class
// reference, else the 8 bytes at Self (at the table's offset in an old-style object).
int VirtualCode(Symbol* method, TypeRecord* selfType, std::uint64_t self, std::uint64_t* code) {
    TypeRecord* t = UnderlyingType(selfType);
    std::uint64_t table = self;
    if (!t || t->form != kFormClassRef) {
        std::uint64_t at = self;
        if (t && t->form == kFormObject)
            at += static_cast<std::uint64_t>(static_cast<std::int64_t>(t->st.cls.vmtOffset));
        if (UserMemGet(&table, at, 8) != 0) return 1;
    }
    std::uint64_t slot = table + 8 * static_cast<std::uint64_t>(static_cast<std::int64_t>(method->slot));
    return UserMemGet(code, slot, 8) != 0 ? 1 : 0;
}

// The routine's result as the registers left it.
void ReadRegisterResult(ResultIn in, const dbeval32::REGISTERS& after, ExprValue* result) {
    TypeRecord* t = result->type;
    const auto* record = reinterpret_cast<const std::uint8_t*>(&after);
    result->location = {};
    if (in == ResultIn::kXmm0) {
        if (t->form != kFormReal) InternalError("B", kBResultRegister);
        if (t->real.subtype == kRealSingle) {
            float f;
            std::memcpy(&f, record + kRecXmm0, 4);
            SetValuePtr(result, MakeReal(f));
        } else {
            double d;
            std::memcpy(&d, record + kRecXmm0, 8);
            SetValuePtr(result, MakeReal(d));
        }
        return;
    }
    std::int32_t size = t->size;
    switch (t->form) {
        case kFormClass:
        case kFormSet:
        case kFormShortString:
        case kFormArray:
        case kFormRecord:
        case kFormObject: {
            // The accumulator is the record's first field: a small aggregate is its low bytes.
            std::int32_t n = std::clamp(size, 0, static_cast<std::int32_t>(sizeof after));
            auto* bytes = static_cast<std::uint8_t*>(ExprAllocZ(std::max(n, 8)));
            std::memcpy(bytes, record, static_cast<std::size_t>(n));
            result->location.kind = kLocCompiler;
            result->location.address = reinterpret_cast<std::uintptr_t>(bytes);
            if (t->form == kFormClass)
                VDSetValue64(result, after.r64.rax);
            else
                SetValuePtr(result, bytes);
            return;
        }
        default: break;
    }
    std::uint64_t rax = after.r64.rax;
    bool negative = (typeDesc[t->form] & kTdOrdinal) && t->ord.low < 0;
    switch (size) {
        case 1:
            result->value = negative
                                ? static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(rax)))
                                : static_cast<std::uint8_t>(rax);
            return;
        case 2:
            result->value = negative
                                ? static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(rax)))
                                : static_cast<std::uint16_t>(rax);
            return;
        case 4: result->value = static_cast<std::uint32_t>(rax); return;
        case 8: VDSetValue64(result, rax); return;
        default: InternalError("B", kBResultSize);
    }
}

// A result written through a hidden pointer: aggregates are read back into the evaluator, and
// strings and Variants are read from the temporary itself.
void ReadTemporaryResult(ExprValue* result) {
    TypeRecord* t = result->type;
    bool inPlace = t->form == kFormAnsiString || t->form == kFormWideString || t->form == kFormUnicodeString ||
                   t->form == kFormVariant;
    if (!inPlace) {
        auto* bytes = static_cast<std::uint8_t*>(ExprAllocZ(std::max(t->size, 8)));
        if (int r = UserMemGet(bytes, result->location.address, t->size)) {
            result->error = r;
            return;
        }
        result->location = {kLocCompiler, 0, reinterpret_cast<std::uintptr_t>(bytes)};
    }
    FetchValue(result);
}

// Steps of one call between StartFuncCall and DoneFuncCall.
void CallBetween(Node* node, ExprValue* result, std::uint64_t returnAddress) {
    PreparedCall call;
    Node* callee = node->op1;
    Node* arguments = node->op2;
    Symbol* routine = nullptr;

    // The callee: a routine, a method, a method bound to its instance, or a procedure value.
    if (callee && IsSymbolLeaf(callee)) {
        routine = ImportTarget(NodeSym(callee));
    } else if (callee && callee->kind == kNodeArg && callee->op1 && IsSymbolLeaf(callee->op1)) {
        routine = ImportTarget(NodeSym(callee->op1));
        arguments = MakeArgNode(callee->op2, arguments);
        TypeRecord* rt = routine->type ? routine->type->proc.resultType : nullptr;
        result->type = rt ? (UnderlyingType(rt) ? UnderlyingType(rt) : rt) : VoidType();
    }
    if (routine && CallIsRoutine(routine->kind) && !(routine->flags & kSymFlagHasCode)) {
        result->node = routine;
        result->error = kCallEliminated;
        return;
    }
    std::uint8_t calleeKind = routine ? routine->kind : static_cast<std::uint8_t>(kSymKindCount);
    if (routine && !CallIsRoutine(routine->kind) && !CallIsMethod(routine->kind)) routine = nullptr;
    TypeRecord* procType = routine ? routine->type : UnderlyingType(callee ? NodeTypeOf(callee) : nullptr);
    if (!procType || procType->form != kFormProcedure) {
        result->error = kCallBeforeCall;
        return;
    }

    // Self, or a nested routine's static link, takes the first position.
    std::int32_t cc = GetEvalCC(procType);
    std::uint32_t flags = procType->proc.routineFlags;
    bool hasSelf = (flags & kProcFlagHasSelf) != 0;
    bool nested = routine && routine->level > 0 && (routine->flags & kSymFlagNested);
    bool methodPointer = !routine && CallIsMethodPointer(procType);
    if (nested && hasSelf) {
        // Nothing computes Self beside the static link: the callee would run with a wrong one.
        result->error = kCallBeforeCall;
        return;
    }
    std::int32_t selfReg = kArgRegNone;
    if ((hasSelf || nested || methodPointer) && (cc & kCcSelfFirst)) {
        call.pos.Advance();
        selfReg = call.pos.intReg;
    }

    // Where the result comes back.
    TypeRecord* rt = result->type;
    bool safecall = procType->proc.callConv == kCallSafecall;
    bool voidResult = !rt || rt->form == kFormUntyped;
    ResultIn in = ResultIn::kNothing;
    bool resultPointer = false;    // the temporary's address is passed
    bool constructorTemp = false;  // the temporary stands for the record a constructor builds
    if (safecall) {
        if (!voidResult) {
            in = ResultIn::kTemporary;
            resultPointer = true;
        }
    } else if (voidResult) {
        if ((CallIsRoutine(calleeKind) || calleeKind == kSymUnit) && (flags & kProcFlagNoLines)) {
            result->error = kCallNotPossible;
            return;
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
            case kFormInt64: in = ResultIn::kAccumulator; break;
            case kFormProcedure:
                in = CallIsMethodPointer(rt) ? ResultIn::kTemporary : ResultIn::kAccumulator;
                resultPointer = in == ResultIn::kTemporary;
                break;
            case kFormReal: in = ResultIn::kXmm0; break;
            case kFormRecord:
                if (IsRecordConstructor(routine, procType)) {
                    if (arguments && IsConstantArgument(arguments->op1)) {
                        in = ResultIn::kTemporary;
                        constructorTemp = true;
                    } else {
                        in = ResultIn::kAccumulator;
                    }
                    break;
                }
                [[fallthrough]];
            case kFormSet:
            case kFormArray:
            case kFormObject:
            case kFormVariant:
                resultPointer = MustDestroy(rt) || !CallIsWordSize(rt->size);
                in = resultPointer ? ResultIn::kTemporary : ResultIn::kAccumulator;
                break;
            case kFormDynArray:
            case kFormShortString:
            case kFormAnsiString:
            case kFormWideString:
            case kFormUnicodeString:
            case kFormInterface:
                in = ResultIn::kTemporary;
                resultPointer = true;
                break;
            case kFormInstantiated: result->error = kCallNotPossible; return;
            default: InternalError("B", kBResultForm);
        }
    }
    if (in == ResultIn::kTemporary && ReserveTemp(result) != 0) {
        result->error = kCallBeforeCall;
        return;
    }
    std::uint64_t temporary = in == ResultIn::kTemporary ? result->location.address : 0;
    bool resultLast = safecall && (cc & kCcResultLast);
    if (resultPointer && !resultLast) {
        call.pos.Advance();
        result->location.registerNo = static_cast<std::uint32_t>(call.pos.intReg);
        call.PassWord(temporary);
        if (cc & kCcSelfAfterResult) {
            call.pos.Advance();
            selfReg = call.pos.intReg;
        }
    }

    // The first argument sources: a method pointer's data, the static link, or Self.
    std::uint64_t selfWord = 0;
    TypeRecord* selfType = nullptr;
    std::uint64_t code = 0;
    if (methodPointer) {
        ExprValue mp;
        GetValue(callee, &mp, 1);
        std::uint64_t halves[2] = {};
        if (mp.error)
            SetError(&mp, &call.failed, result);
        else if (mp.location.kind != kLocDebuggee || UserMemGet(halves, mp.location.address, 16) != 0)
            call.failed = 1;
        code = halves[0];
        selfWord = halves[1];
    } else if (nested) {
        Symbol* outer = FindOuterProc(routine);
        if (!outer || !FrameBaseOf(outer, &selfWord)) call.failed = 1;
    } else if (hasSelf && arguments) {
        Node* first = arguments->op1;
        arguments = arguments->op2;
        if (constructorTemp) {
            selfWord = temporary;  // the constructor builds the record in the temporary
        } else {
            ExprValue self;
            ArgumentValue(first, &self);
            selfType = self.type;
            if (self.error || SelfWord(&self, &selfWord)) {
                if (self.error)
                    SetError(&self, &call.failed, result);
                else
                    call.failed = 1;
            }
        }
    }
    if (selfReg != kArgRegNone) {
        call.args.intRegs[selfReg] = selfWord;
        if (selfReg == call.pos.intReg) call.pos.Advance();
    }
    if (!call.pos.taken) call.pos.Advance();

    // The remaining arguments by their form.
    for (Node* list = arguments; list && !call.failed; list = list->op2) {
        Node* argument = list->op1;
        ExprValue value;
        ArgumentValue(argument, &value);
        if (value.error) {
            SetError(&value, &call.failed, result);
            break;
        }
        if (argument && !IsSymbolLeaf(argument) && argument->kind == kNodeAddressOf && argument->op1 &&
            !IsSymbolLeaf(argument->op1) && argument->op1->kind == kNodeListLiteral) {
            std::uint8_t head[4] = {};
            if (const void* held = ValuePtr(value)) std::memcpy(head, held, 4);
            std::uint64_t copy = CopyToUserStack(head, 4);
            value.location = {};
            VDSetValue64(&value, copy);
            if (!copy) call.failed = 1;
        }
        TypeRecord* t = UnderlyingType(value.type);
        if (!t || t->form == kFormUntyped || t->form > kFormText) InternalError("B", kBCallArgumentForm);
        std::int32_t before = call.args.stackOffset;
        std::uint64_t word = 0;
        // An integer register while one is left, else a stack word; by address or by value.
        auto PassInIntegerPosition = [&](bool byAddress) {
            if (call.pos.intReg != kArgRegNone) {
                if ((byAddress ? ArgumentAddress(&value, &word) : ArgumentWord(&value, &word)) == 0)
                    call.args.intRegs[call.pos.intReg] = word;
                else
                    call.failed = 1;
            } else {
                call.args.stackOffset = byAddress ? PushAddress(&value, call.args.stack, before, true)
                                                  : PushValue(&value, call.args.stack, before, true);
                if (call.args.stackOffset == before) call.failed = 1;
            }
            call.pos.Advance();
        };
        if (CallIsMethodPointer(t)) {
            call.args.stackOffset = PushValue(&value, call.args.stack, before, true);
            if (call.args.stackOffset == before) call.failed = 1;
            call.pos.Advance();
        } else if (t->form == kFormReal) {
            if (call.pos.floatReg != kArgRegNone) {
                if (ArgumentWord(&value, &word) == 0)
                    call.args.floatRegs[call.pos.floatReg - kArgFirstFloatReg] = word;
                else
                    call.failed = 1;
            } else {
                call.args.stackOffset = PushValue(&value, call.args.stack, before, true);
                if (call.args.stackOffset == before) call.failed = 1;
            }
            call.pos.Advance();
        } else if (t->form == kFormShortString || t->form == kFormVariant ||
                   (t->form != kFormInt64 && !CallIsWordSize(t->size))) {
            PassInIntegerPosition(true);
        } else {
            PassInIntegerPosition(false);
        }
        if (call.failed && value.error) SetError(&value, &call.failed, result);
    }
    if (resultLast && !call.failed) call.PassWord(temporary);

    // At most so many stack words reach the callee.
    std::int32_t stackBytes = kCallStackArea - call.args.stackOffset;
    if (!call.failed && stackBytes / 8 > kMaxCallStackWords) {
        result->error |= kCallNotPossible;
        return;
    }

    // The code address.
    if (!call.failed) {
        if (routine && CallIsRoutine(routine->kind)) {
            ValueLocation at{};
            if (CvtLinkAddrToAddress(routine, routine->value, &at) != 0) {
                result->node = routine;
                result->error = kCallNotPossible;
                return;
            }
            code = at.address;
        } else if (routine) {
            if (VirtualCode(routine, selfType, selfWord, &code)) call.failed = 1;
        } else if (!methodPointer) {
            ExprValue variable;
            GetValue(callee, &variable, 1);
            if (variable.error)
                SetError(&variable, &call.failed, result);
            else if (ArgumentWord(&variable, &code))
                call.failed = 1;
        }
    }
    if (call.failed) {
        if (!result->error) result->error = kCallBeforeCall;
        return;
    }
    // A nil procedure value calls nothing.
    if (!code) return;

    dbeval32::REGISTERS after{};
    if (RunDebuggeeCall(call.args, code, returnAddress, &after) != 0) {
        if (!result->error) result->error = kCallNotPossible;
        return;
    }
    switch (in) {
        case ResultIn::kNothing: return;
        case ResultIn::kAccumulator:
            result->location.registerNo = kAccumulator;
            ReadRegisterResult(in, after, result);
            return;
        case ResultIn::kXmm0:
            result->location.registerNo = kXmm0;
            ReadRegisterResult(in, after, result);
            return;
        case ResultIn::kTemporary: ReadTemporaryResult(result); return;
    }
}

}  // namespace

void EvaluateCall(Node* call, ExprValue* result) {
    if (std::getenv("DISABLE_FCALL_X64")) {
        result->error = kCallNotPossible;
        return;
    }
    RefreshRegs();
    std::uint64_t returnAddress = StartFuncCall();
    TypeRecord* type = call->type;
    *result = {};
    result->type = UnderlyingType(type) ? UnderlyingType(type) : type;
    result->location.registerNo = static_cast<std::uint32_t>(-1);
    if (!returnAddress) {
        result->error = kCallNotPossible;
        return;
    }
    CallBetween(call, result, returnAddress);
    DoneFuncCall();
}

void InstallDebuggeeCallServices() {
    evaluatorServices.evaluateCall = EvaluateCall;
    InstallDebuggeeClassTests();
    evaluatorServices.intfCast = IntfCast;
}

#endif

void InstallDebuggeeClassTests() {
    evaluatorServices.evaluateIs = EvaluateIsNodes;
    evaluatorServices.evaluateCast2 = EvaluateCast2Nodes;
}
