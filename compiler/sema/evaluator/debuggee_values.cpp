// The evaluator mode of the folder: symbols located in the debuggee, fields, dereferences and
// indexing turned into addresses, calls, property reads, Length, is and casts handed to the
// evaluator, and compiler-held values given a compiler-memory location that reads like the
// debuggee's. Every error is left in the value record with its detail words and passed up
// unchanged by each enclosing node.

#include "debuggee_values.h"

#include <cstring>

#include "constant_folding.h"
#include "constant_values.h"
#include "evaluator_services.h"
#include "expression_values.h"
#include "memory.h"
#include "real_formats.h"
#include "standard_routine_ids.h"
#include "standard_routine_queries.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

constexpr std::uint8_t kSymHasDebugLocation = 0x18;
constexpr std::uint32_t kProcOfObject = 0x10;
// A class reference points this far into the VMT.
#ifdef QX_TARGET_X86
constexpr std::uint64_t kVmtClassOffset = 88;
#else
constexpr std::uint64_t kVmtClassOffset = 200;
#endif

void DebuggeePassError(ExprValue* out, const ExprValue& from) {
    out->error = from.error;
    out->errorArg1 = from.errorArg1;
    out->errorArg2 = from.errorArg2;
}

std::uint64_t SignExtend32(std::uint64_t word) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(word)));
}

bool IsPointerLikeForm(int form) {
    return (form >= kFormPointer && form <= kFormProcedure) || form == kFormInterface || form == kFormHelper;
}

// The compiler-memory bytes of a value and how many of them there are.
struct HeldBytes {
    std::uint64_t address = 0;
    std::int64_t count = 0;
};

HeldBytes CompilerSpaceOf(TypeRecord* type, const ExprValue& value) {
    HeldBytes held;
    TypeRecord* t = ActualType(type);
    std::int32_t size = t && t->size > 0 ? t->size : 0;
    int form = t ? t->form : static_cast<std::uint8_t>(kFormUntyped);
    void* p = ValuePtr(value);
    if (form == kFormAnsiString || form == kFormUnicodeString || form == kFormWideString) {
        // The characters behind the header; an empty string is its terminator alone.
        if (!p) {
            held.address = reinterpret_cast<std::uintptr_t>(ExprAllocZ(4));
            held.count = 2;
            return held;
        }
        std::int64_t length = form == kFormWideString ? static_cast<const WideStringVal*>(p)->length
                                                      : static_cast<const AnsiStringVal*>(p)->length;
        std::int64_t unit = form == kFormAnsiString ? 1 : 2;
        held.address = value.value + (form == kFormWideString ? kWideStringHeader : kAnsiStringHeader);
        held.count = (length + 1) * unit;
        return held;
    }
    switch (IndirValueTypeForDebuggerSpace(t)) {
        case kIndirBytes:
        case kIndirCell:
            held.address = value.value;
            held.count = p ? size : 0;
            return held;
        case kIndirReal: {
            std::int32_t room = (size + 3) & ~3;
            auto* buffer = static_cast<std::uint8_t*>(ExprAllocZ(room > 0 ? room : 4));
            ConvertReal(t, RealVal(value), buffer);
            held.address = reinterpret_cast<std::uintptr_t>(buffer);
            held.count = size;
            return held;
        }
        default: {
            // Small values: a copy of the word's first bytes.
            std::int32_t n = size < 8 ? size : 8;
            auto* copy = static_cast<std::uint8_t*>(ExprAllocZ(size > 4 ? size : 4));
            std::uint64_t word = value.value;
            std::memcpy(copy, &word, static_cast<std::size_t>(n));
            held.address = reinterpret_cast<std::uintptr_t>(copy);
            held.count = size;
            return held;
        }
    }
}

void FetchAs(ExprValue* out, TypeRecord* type) {
    out->type = type;
    out->isReference = 0;
    out->value = 0;
    FetchValue(out);
}

// ---- the rules ----------------------------------------------------------------------------

void EvaluateSymbol(Symbol* sym, ExprValue* out) {
    if (sym->kind == kSymClassVmt) {
        TypeRecord* ref = sym->type;
        out->type = ref && ref->form == kFormClassRef ? ref->ref.classType : ref;
        out->isReference = 1;
    }
    if (!(sym->flags & kSymHasDebugLocation)) {
        out->error = kValueNoDebugInfo;
        return;
    }
    SymbolAddr(sym, out);
    if (out->location.kind == kLocNowhere && !out->error) out->error = kValueNotAvailable;
    if (sym->kind == kSymClassVmt) {
        if (!out->error) out->value = out->location.address + kVmtClassOffset;
        return;
    }
    if (sym->kind == kSymResString) {
        out->value = out->location.address;
        return;
    }
    if (!out->error) FetchValue(out);
}

void EvaluateField(Node* node, ExprValue* out, std::uint8_t flags) {
    ExprValue record;
    GetValueEx(node->op2, &record, flags);
    if (record.error) return DebuggeePassError(out, record);
    TypeRecord* fieldType = out->type;
    auto offset = static_cast<std::int64_t>(node->ivalue);
    if (record.location.kind != kLocNowhere) {
        out->location = record.location;
        out->location.address += static_cast<std::uint64_t>(offset);
        return FetchAs(out, fieldType);
    }
    // A record held by the compiler: the field's bytes within it, never past them.
    HeldBytes held = CompilerSpaceOf(record.type, record);
    std::int32_t size = fieldType && fieldType->size > 0 ? fieldType->size : 0;
    auto* copy = static_cast<std::uint8_t*>(ExprAllocZ(size > 4 ? size : 4));
    if (held.count > 0) {
        if (offset < 0 || offset + size > held.count) {
            out->error = kValueNotConstant;
            return;
        }
        std::memcpy(copy, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(held.address + offset)),
                    static_cast<std::size_t>(size));
    }
    out->location.kind = kLocCompiler;
    out->location.address = reinterpret_cast<std::uintptr_t>(copy);
    FetchAs(out, fieldType);
}

void EvaluateIndir(Node* node, ExprValue* out, std::uint8_t flags) {
    TypeRecord* type = out->type;
    GetValueOfAddress(node->op2, out, flags);
    if (out->error) return;
    out->location.address += static_cast<std::uint64_t>(node->ivalue);
    FetchAs(out, type);
}

std::uint16_t IndexShiftOf(const Node* node) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(node->op4));
}

void EvaluateIndex(Node* node, ExprValue* out, std::uint8_t flags) {
    TypeRecord* elementType = out->type;
    Node* base = node->op2;
    ExprValue start;
    // How many bytes a compiler-held base has (negative: a debuggee base, not checked).
    std::int64_t heldCount = -1;
    if (base && !IsSymbolLeaf(base) && base->kind == kFoldIndir) {
        GetValueOfAddress(base->op2, &start, flags);
        if (start.error) return DebuggeePassError(out, start);
        start.location.address += static_cast<std::uint64_t>(base->ivalue);
    } else {
        GetValueEx(base, &start, flags);
        if (start.error) return DebuggeePassError(out, start);
        TypeRecord* bt = ActualType(start.type);
        if (start.location.kind == kLocNowhere) {
            HeldBytes held = CompilerSpaceOf(start.type, start);
            start.location.kind = kLocCompiler;
            start.location.address = held.address;
            heldCount = held.count;
        } else if (bt && bt->form == kFormArray) {
            // the base's own location
        } else {
            start.location.kind = kLocDebuggee;
            start.location.registerNo = 0;
            start.location.address = PointerOfValue(start, bt);
        }
    }
    ExprValue index;
    GetValueEx(node->op3, &index, flags);
    if (index.error) return DebuggeePassError(out, index);
    TypeRecord* it = ActualType(index.type);
    std::uint16_t shift = IndexShiftOf(node);
    std::uint64_t scaled;
    if (it && it->form == kFormInt64) {
        const auto* cell = static_cast<const std::uint64_t*>(ValuePtr(index));
        scaled = (cell ? *cell : 0) << (shift & 63);
    } else {
        scaled = SignExtend32(static_cast<std::uint32_t>(ValueLow32(index) << (shift & 31)));
    }
    std::uint64_t delta = static_cast<std::uint64_t>(node->ivalue) + scaled;
    if (heldCount >= 0) {
        auto at = static_cast<std::int64_t>(delta);
        std::int32_t size = elementType && elementType->size > 0 ? elementType->size : 0;
        if (at < 0 || at + size > heldCount) {
            out->error = kValueNotConstant;
            return;
        }
    }
    out->location = start.location;
    out->location.address += delta;
    FetchAs(out, elementType);
}

void EvaluateCallNode(Node* node, ExprValue* out, std::uint8_t flags) {
    Node* callee = node->op1;
    if (callee && IsSymbolLeaf(callee) && callee->kind == kSymProperty) {
        if (!evaluatorServices.evaluatePropertyRead) {
            out->error = kValueNotAvailable;
            return;
        }
        evaluatorServices.evaluatePropertyRead(node, out);
        return;
    }
    if (!(flags & kFoldAllowCalls) || !evaluatorServices.evaluateCall) {
        out->error = kValueNotAvailable;
        return;
    }
    evaluatorServices.evaluateCall(node, out);
}

void EvaluateLength(Node* node, ExprValue* out) {
    Node* list = node->op2;
    Node* argument = list && !IsSymbolLeaf(list) && list->kind == kFoldArgList ? list->op1 : list;
    TypeRecord* at = argument ? ActualType(NodeTypeOf(argument)) : nullptr;
    auto hook = at && at->form == kFormDynArray ? evaluatorServices.evaluateDynArrayLength
                                                : evaluatorServices.evaluateStrLength;
    if (!hook) {
        out->error = kValueNotAvailable;
        return;
    }
    hook(argument, out);
}

void EvaluatePair(Node* node, ExprValue* out) {
    auto hook = node->kind == kFoldIs ? evaluatorServices.evaluateIs : evaluatorServices.evaluateCast2;
    if (!hook) {
        out->error = kValueNotAvailable;
        return;
    }
    hook(node->op1, node->op2, out);
}

}  // namespace

// The pointer a value word stands for: the word (sign-extended) for types of 4 bytes or less or
// with no cell, else the cell's 64 bits. A pointer read from a location is always held in a cell,
// whatever its size: one of 4 bytes (the x86 target's) is the cell's low word, sign-extended.
std::uint64_t PointerOfValue(const ExprValue& v, const TypeRecord* t) {
    bool inCell = t && (t->size > 4 || (v.location.kind != kLocNowhere && IsPointerLikeForm(t->form)));
    if (!inCell || !ValuePtr(v)) return SignExtend32(v.value);
    std::uint64_t word = *static_cast<const std::uint64_t*>(ValuePtr(v));
    return t->size > 4 ? word : SignExtend32(word);
}

int IndirValueTypeForDebuggerSpace(TypeRecord* type) {
    TypeRecord* t = ActualType(type);
    if (!t) return kIndirSmall;
    switch (t->form) {
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: return kIndirWord;
        case kFormInt64:
        case kFormSet:
        case kFormShortString:
        case kFormArray:
        case kFormRecord:
        case kFormVariant:
        case kFormFile:
        case kFormText: return kIndirBytes;
        case kFormReal: return kIndirReal;
        case kFormEnum: return t->size > 4 ? kIndirCell : kIndirSmall;
        case kFormProcedure:
            if (t->proc.routineFlags & kProcOfObject) return kIndirCell;
            return t->size <= 4 ? kIndirWord : kIndirCell;
        default:
            if (IsPointerLikeForm(t->form)) return t->size <= 4 ? kIndirWord : kIndirCell;
            return kIndirSmall;
    }
}

void PtrToDebuggerSpace(ExprValue* out, TypeRecord* type, const ExprValue& value) {
    HeldBytes held = CompilerSpaceOf(type, value);
    *out = ExprValue{};
    out->type = type;
    out->location.kind = kLocCompiler;
    out->location.address = held.address;
    out->value = held.address;
}

void GetValueOfAddress(Node* node, ExprValue* out, std::uint8_t flags) {
    ExprValue v;
    TypeRecord* untypedPointer = StdType(kStdPointer);
    if (!IsSymbolLeaf(node) && node->kind == kFoldCall) {
        GetValueEx(node, &v, flags);
        if (!v.error) FetchAs(&v, untypedPointer);
    } else if (IsSymbolLeaf(node)) {
        Symbol* sym = NodeSym(node);
        TypeRecord* saved = sym->type;
        sym->type = untypedPointer;
        GetValueEx(node, &v, flags);
        sym->type = saved;
    } else {
        TypeRecord* saved = node->type;
        node->type = untypedPointer;
        GetValueEx(node, &v, flags);
        node->type = saved;
    }
    *out = ExprValue{};
    out->type = v.type;
    if (v.error) return DebuggeePassError(out, v);
    switch (IndirValueTypeForDebuggerSpace(v.type)) {
        case kIndirWord: {
            FetchValue(&v);
            if (v.error) return DebuggeePassError(out, v);
            TypeRecord* t = ActualType(v.type);
            out->location.kind = kLocDebuggee;
            out->location.address = t && IsPointerLikeForm(t->form) ? PointerOfValue(v, t) : SignExtend32(v.value);
            return;
        }
        case kIndirCell:
            FetchValue(&v);
            if (v.error) return DebuggeePassError(out, v);
            out->location.kind = kLocDebuggee;
            out->location.address = PointerOfValue(v, ActualType(v.type));
            return;
        case kIndirBytes:
            out->location.kind = kLocDebuggee;
            out->location.address = v.value;
            return;
        default:
            FetchValue(&v);
            if (v.error) return DebuggeePassError(out, v);
            PtrToDebuggerSpace(out, NodeTypeOf(node), v);
            return;
    }
}

void EvaluateInDebuggee(Node* node, ExprValue* out, std::uint8_t flags) {
    if (IsSymbolLeaf(node)) return EvaluateSymbol(NodeSym(node), out);
    switch (node->kind) {
        case kFoldField: return EvaluateField(node, out, flags);
        case kFoldIndir: return EvaluateIndir(node, out, flags);
        case kFoldIndex: return EvaluateIndex(node, out, flags);
        case kFoldCall: return EvaluateCallNode(node, out, flags);
        case kFoldStdCall:
            if (StdCallRoutineId(node) == kStdRoutineLength) return EvaluateLength(node, out);
            break;
        case kFoldIs:
        case kFoldIntfToClass: return EvaluatePair(node, out);
        default: break;
    }
    out->error = kValueNotConstant;
}

void FoldAddressOf(Node* node, const ExprValue& operand, ExprValue* out, std::uint8_t flags) {
    if (flags & kFoldOptimiser) {
        out->error = kValueNotConstant;
        return;
    }
    TypeRecord* nodeType = ActualType(node->type);
    if (operand.location.kind == kLocDebuggee) {
        TypeRecord* ot = ActualType(operand.type);
        out->location = operand.location;
        if (ot && (ot->form == kFormArray || ot->form == kFormVariant))
            out->type = operand.type;
        else
            out->location.kind = kLocNowhere;
        std::uint64_t address = operand.location.address;
        if (nodeType && nodeType->size <= 4)
            out->value = static_cast<std::uint32_t>(address);
        else
            SetValuePtr(out, MakeULong(address));
        return;
    }
    if (operand.location.kind == kLocRegister) {
        out->location = operand.location;
        out->value = operand.value;
        return;
    }
    Node* operandNode = node->op1;
    if (operandNode && !IsSymbolLeaf(operandNode) && operandNode->kind == kFoldCall) {
        if (!(flags & kFoldEvaluator)) {
            out->error = kValueNotConstant;
            return;
        }
        ExprValue placed = operand;
        TypeRecord* ot = ActualType(operand.type);
        // A real result still in the compiler is written in its own format first.
        if (ot && ot->form == kFormReal && operand.location.kind == kLocNowhere)
            PtrToDebuggerSpace(&placed, operand.type, operand);
        if (!evaluatorServices.evaluateTakeAddress) {
            out->error = kValueNotAvailable;
            return;
        }
        evaluatorServices.evaluateTakeAddress(&placed, out);
        return;
    }
    out->isReference = 1;
    out->value = operand.value;
}
