// Each request saves the switch toggles (Y cleared) and the x87 state, captures the first compiler
// message, runs under its own trap, destroys its debuggee temporaries and restores what it saved.

#include "expression_evaluation.h"

#include <cstring>

#include "constant_folding.h"
#include "debug_symbol_services.h"
#include "debuggee_items.h"
#include "debugger_symbol_lookup.h"
#include "debuggee_values_read.h"
#include "debugger_expressions.h"
#include "diagnostics.h"
#include "evaluator_client.h"
#include "evaluator_operations.h"
#include "evaluator_output.h"
#include "extended_real.h"
#include "format_specifiers.h"
#include "lookup_services.h"
#include "options.h"
#include "routine_flags.h"
#include "scanner_code_pages.h"
#include "scanner_state.h"
#include "source_reader.h"
#include "symbol.h"
#include "symbol_table.h"
#include "token_codes.h"
#include "tree_nodes.h"
#include "type_records.h"

ExprValue lastEvaluateVal = {};
TypeRecord* regType8 = nullptr;
TypeRecord* regType16 = nullptr;
TypeRecord* regType32 = nullptr;
TypeRecord* regType64 = nullptr;

namespace {

constexpr int kToggleY = 'Y' - 'A';
constexpr std::int32_t kMsgNotAssignable = ErrId(535);  // E2453
constexpr std::int32_t kMsgNotBoolean = ErrId(94);      // E2012

struct SavedToggles {
    std::uint8_t switches[26];
};

SavedToggles SaveToggles() {
    SavedToggles saved;
    std::memcpy(saved.switches, compOptions.switches, sizeof saved.switches);
    compOptions.switches[kToggleY] = 0;
    return saved;
}

void RestoreToggles(const SavedToggles& saved) {
    std::memcpy(compOptions.switches, saved.switches, sizeof saved.switches);
}

// An error, as opposed to a hint or warning, was reported.
bool ErrorReported() { return errStatus == 1 || (errStatus == 254 && errKind >= 2); }

void CaptureNext() {
    if (errStatus != 254) errStatus = 255;
}

bool IsPropertyRead(Node* tree) {
    if (!tree || IsSymbolLeaf(tree) || tree->kind != kFoldCall || !tree->op1) return false;
    return IsSymbolLeaf(tree->op1) && NodeSym(tree->op1)->kind == kSymProperty;
}

struct EvalRequest {
    const char* expr;
    ExprValue* value;
    FormatSpec* format;
    std::int32_t mode;
    const char* textStart;
    bool hooksInstalled;
};

int EvaluateTree(void* arg) {
    auto* r = static_cast<EvalRequest*>(arg);
    Node* tree = processState.exprTree;
    if (IsPropertyRead(tree)) processState.propertyNode = tree;
    GetValue(tree, r->value, r->mode == 1);
    if (token.code == tComma) ParseFormatSpecifiers(r->format);
    return 0;
}

int ParseAndEvaluate(void* arg) {
    auto* r = static_cast<EvalRequest*>(arg);
    OpenString(r->expr);
    r->textStart = scannerState.cur;
    InitDbugSymtab(DbugLookupSymbol, DbugObjFldLookup, DbugFindExecutionUnit);
    r->hooksInstalled = true;
    processState.exprTree = DbugExprEx(r->mode == 0 ? kDbugProcValue : 0);
    if (processState.exprTree && !ErrorReported()) {
        CaptureNext();
        UnwindProtect(EvaluateTree, r);
        processState.errorOffset = 0;
    }
    if (ErrorReported()) {
        processState.exprTree = nullptr;
        processState.errorOffset =
            token.start && r->textStart ? static_cast<std::int32_t>(token.start - r->textStart) : 0;
    }
    return 0;
}

bool IsRegisterPseudoType(const TypeRecord* t) {
    return t && (t == regType8 || t == regType16 || t == regType32 || t == regType64);
}

// The integer operations of 32 and 64 bits whose fold gives its value the smallest range holding it.
bool IsIntegerOperation(const Node* n) {
    if (IsSymbolLeaf(n)) return false;
    const int k = n->kind;
    return (k >= 42 && k <= 51) || k == 64 || k == 65 || (k >= 70 && k <= 79) || k == 92 || k == 93;
}

// A named type of the range among the operation's operands, at any depth of integer operations.
TypeRecord* NamedOperandType(Node* n, const TypeRecord* range) {
    if (!n) return nullptr;
    TypeRecord* t = NodeTypeOf(n);
    if (t && t->typeSym && IsOrdinalForm(t) && t->ord.low == range->ord.low && t->ord.high == range->ord.high) return t;
    if (!IsIntegerOperation(n)) return nullptr;
    if (TypeRecord* left = NamedOperandType(n->op1, range)) return left;
    return n->op2 ? NamedOperandType(n->op2, range) : nullptr;
}

// The type a watch names: the value's, but for an integer operation over the debuggee's values the
// type the language gives the expression, by the name of an operand's type of that range (the fold
// narrows the value's type to the value: X + Y of two Integers read "0..127"). A constant
// expression was folded when it was read, so its root is no operation and keeps its constant's type.
TypeRecord* ShownType(const ExprValue* v) {
    Node* tree = processState.exprTree;
    if (!tree || !IsIntegerOperation(tree) || !IsOrdinalForm(v->type)) return v->type;
    TypeRecord* declared = NodeTypeOf(tree);
    if (!declared || !IsOrdinalForm(declared)) return v->type;
    if (declared->typeSym) return declared;
    TypeRecord* named = NamedOperandType(tree, declared);
    return named ? named : declared;
}

}  // namespace

#ifndef QX_TARGET_X86
// The x86 build maps its own register numbers (register_cache_x86.cpp).
std::int32_t MapToDbgReg(std::int32_t reg, std::int32_t) { return reg >= 0 && reg <= 31 ? reg : -1; }
#endif

namespace {

// The compiler's analysis takes System's and SysInit's names (the string types a literal gets, the
// helpers) from the units bound as a compile's; adding a process's table ends by freeing the global
// unit list, which clears that binding. An evaluation binds the process's own for its length.
class RuntimeUnitsBound {
public:
    RuntimeUnitsBound() : system_(systemUnit), sysinit_(sysinitUnit) {
        if (UnitRecord* unit = RuntimeUnit(0)) systemUnit = unit;
        if (UnitRecord* unit = RuntimeUnit(1)) sysinitUnit = unit;
    }
    ~RuntimeUnitsBound() {
        systemUnit = system_;
        sysinitUnit = sysinit_;
    }
    RuntimeUnitsBound(const RuntimeUnitsBound&) = delete;
    RuntimeUnitsBound& operator=(const RuntimeUnitsBound&) = delete;

private:
    UnitRecord* system_;
    UnitRecord* sysinit_;
};

}  // namespace

int ExprEval(const char* expr, ExprValue* value, FormatSpec* format, std::int32_t mode) {
    if (processState.state != kProcNone && !processState.stackMark) InternalError("B", kBStackMarkMissing);
    const RuntimeUnitsBound runtimeUnits;
    ScannerState savedScanner = scannerState;
    Token savedToken = token;
    SetScannerCodePageForUIEval();
    EvalRequest request{expr, value, format, mode, nullptr, false};
    if (UnwindProtect(ParseAndEvaluate, &request) != 0) processState.exprTree = nullptr;
    if (request.hooksInstalled) DeinitDbugSymtab();
    scannerState = savedScanner;
    token = savedToken;
    ResetScannerCodePage();
    return processState.exprTree ? 0 : 1;
}

bool ModifiableValue(ExprValue* value) {
    if (!value || !value->type) InternalError("B", kBModifiableValue);
    if (value->error) return false;
    TypeRecord* t = UnderlyingType(value->type);
    if (!t) return false;
    if (value->location.kind != kLocRegister && value->location.kind != kLocDebuggee) return false;
    switch (t->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormPointer:
        case kFormDynArray:
        case kFormInt64:
        case kFormReal:
        case kFormSet:
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormVariant: return true;
        case kFormProcedure: return !(t->proc.routineFlags & kProcFlagOfObject);
        default: return false;
    }
}

bool ModifiableExpr(Node* tree) {
    if (!tree) return false;
    if (IsSymbolLeaf(tree)) {
        Symbol* s = NodeSym(tree);
        if (s->kind <= kSymClassVarStorage) return (s->flags & 6) == 2;
        return s->kind == kSymTypedConst || s->kind == kSymField || s->kind == kSymClassVar;
    }
    return tree->kind == kFoldField || tree->kind == kFoldIndir || tree->kind == kFoldIndex;
}

bool CanModifyExpression(Node* propertyNode, Node* tree, ExprValue* value) {
    if (propertyNode) return CanEvaluatePropertyWrite(propertyNode) != 0;
    return ModifiableValue(value) && ModifiableExpr(tree);
}

namespace {

struct EvaluateRequest {
    const char* expr;
    std::int32_t mode;
    const char* options;
    FormatSpec* format;
    OutBuf* out;
    OutBuf* typeOut;
    std::int32_t* modifiable;
    EvalAddress* address;
    std::int32_t* size;
};

int EvaluateBody(void* arg) {
    auto* r = static_cast<EvaluateRequest*>(arg);
    if (r->options && *r->options)
        ParseOptionsString(r->options, r->format);
    else
        r->format->flags |= kFmtNoOptions | kFmtDefaultPtr;
    if (ExprEval(r->expr, &lastEvaluateVal, r->format, r->mode) != 0) return 0;
    ExprValue* v = &lastEvaluateVal;
    if (!v->error) {
        CaptureNext();
        ExprValToOut(r->out, v, r->format);
        if (!(r->format->flags & kFmtMemory) && r->format->repeat == 0)
            *r->modifiable = CanModifyExpression(processState.propertyNode, processState.exprTree, v);
    }
    if (v->error) {
        OutInit(r->out, r->out->text, r->out->size);
        OutError(r->out, v);
        *r->modifiable = processState.propertyNode && CanEvaluatePropertyWrite(processState.propertyNode);
        *r->address = ~EvalAddress{0};
        *r->size = 0;
        processState.exprTree = nullptr;
        return 0;
    }
    TypeRecord* t = UnderlyingType(v->type);
    *r->size = t ? t->size : 0;
    if (v->location.kind == kLocDebuggee) {
        *r->address = static_cast<EvalAddress>(v->location.address);
    } else if (v->location.kind == kLocRegister) {
        if (v->node && IsRegisterPseudoType(v->node->type))
            *r->address = static_cast<EvalAddress>(v->node->value >> 16);
        else
            *r->address = static_cast<EvalAddress>(
                static_cast<std::intptr_t>(MapToDbgReg(static_cast<std::int32_t>(v->location.registerNo), *r->size)));
    } else {
        *r->address = ~EvalAddress{0};
    }
    if (r->typeOut) OutType(r->typeOut, ShownType(v));
    return 0;
}

}  // namespace

std::uint32_t EvaluateImpl(const char* expr, char* result, std::uint32_t resultSize, std::int32_t* modifiable,
                           std::int32_t mode, const char* options, EvalAddress* address, std::int32_t* size,
                           char* typeText, std::uint32_t typeTextSize) {
    *modifiable = 0;
    if (result && resultSize) result[0] = 0;
    if (!expr || !*expr) return 0;
    OutBuf out;
    OutBuf typeOut;
    OutInit(&out, result, static_cast<std::int32_t>(resultSize));
    if (typeText) OutInit(&typeOut, typeText, static_cast<std::int32_t>(typeTextSize));
    if (processState.stackMark) {
        ReleaseStackSpace(processState.stackMark);
        processState.stackMark = ReserveStackSpace(0);
    }
    SavedToggles toggles = SaveToggles();
    std::uint16_t controlWord = _fpuinit();
    errMsg[0] = 0;
    FormatSpec format;
    InitFormat(&format);
    processState.propertyNode = nullptr;
    processState.exprTree = nullptr;
    *address = ~EvalAddress{0};
    *size = 0;
    EvaluateRequest request{expr,       mode,    options, &format, &out, typeText ? &typeOut : nullptr,
                            modifiable, address, size};
    if (UnwindProtect(EvaluateBody, &request) != 0) processState.exprTree = nullptr;

    std::uint32_t answer;
    if (errMsg[0]) {
        answer = (static_cast<std::uint32_t>(processState.errorOffset + 1) << 16) | 1u;
        if (errKind == 1) {
            // Warnings are dropped: the value stands.
            errMsg[0] = 0;
            answer = 0;
        } else {
            OutInit(&out, result, static_cast<std::int32_t>(resultSize));
            OutStr(&out, errMsg);
            if (typeText) OutInit(&typeOut, typeText, static_cast<std::int32_t>(typeTextSize));
        }
    } else {
        answer = processState.exprTree ? 0 : 1;
    }
    OutCheckOvf(&out);
    if (typeText) OutCheckOvf(&typeOut);
    if (processState.temporaries) CleanupTemps();
    _fpufinit(controlWord);
    RestoreToggles(toggles);
    return answer;
}

extern "C" std::uint32_t QX_HOSTCALL Evaluate(const char* expr, char* result, std::uint32_t resultSize,
                                              std::int32_t* modifiable, std::int32_t mode, const EvalCodePos*,
                                              const char* options, EvalAddress* address, std::int32_t* size) {
    return EvaluateImpl(expr, result, resultSize, modifiable, mode, options, address, size, nullptr, 0);
}

extern "C" std::uint32_t QX_HOSTCALL EvaluateEx(const char* expr, char* result, std::uint32_t resultSize,
                                                std::int32_t* modifiable, std::int32_t mode, const EvalCodePos*,
                                                const char* options, EvalAddress* address, std::int32_t* size,
                                                char* typeText, std::uint32_t typeTextSize) {
    return EvaluateImpl(expr, result, resultSize, modifiable, mode, options, address, size, typeText, typeTextSize);
}

namespace {

struct ModifyRequest {
    ExprValue* target;
    Node* propertyNode;
    const char* expr;
    OutBuf* out;
};

// 1 when the change was not made: the item cannot be assigned, the value does not evaluate or
// format, or the assignment refused it.
int ModifyBody(void* arg) {
    auto* r = static_cast<ModifyRequest*>(arg);
    bool writable = r->propertyNode ? CanEvaluatePropertyWrite(r->propertyNode) != 0 : false;
    if (!writable && !(r->target && r->target->type && ModifiableValue(r->target))) {
        Error(kMsgNotAssignable);
        OutInit(r->out, r->out->text, r->out->size);
        OutStr(r->out, errMsg);
        return 1;
    }
    FormatSpec format;
    InitFormat(&format);
    ExprValue value{};
    if (ExprEval(r->expr, &value, &format, 1) != 0) return 1;
    OutInit(r->out, r->out->text, r->out->size);
    if (value.error) {
        OutError(r->out, &value);
        return 1;
    }
    errStatus = 255;
    ExprValToOut(r->out, &value, &format);
    if (value.error) {
        OutInit(r->out, r->out->text, r->out->size);
        OutError(r->out, &value);
        return 1;
    }
    int failed =
        r->propertyNode && writable ? EvaluatePropertyWrite(r->propertyNode, &value) : ExprAssign(r->target, &value);
    if (failed) {
        OutInit(r->out, r->out->text, r->out->size);
        OutStr(r->out, errMsg);
        return 1;
    }
    return 0;
}

}  // namespace

// A change not made answers 1, as a failed condition does, so that the kernel's client learns of
// it by the return code and not only by the text.
std::int32_t ModifyExpression(ExprValue* target, Node* propertyNode, const char* expr, char* result,
                              std::uint32_t resultSize) {
    SavedToggles toggles = SaveToggles();
    std::uint16_t controlWord = _fpuinit();
    errMsg[0] = 0;
    // Messages from here on are captured, the first one kept.
    errStatus = 255;
    OutBuf out;
    OutInit(&out, result, static_cast<std::int32_t>(resultSize));
    ModifyRequest request{target, propertyNode, expr, &out};
    std::int32_t answer = UnwindProtect(ModifyBody, &request) != 0 ? 1 : 0;
    if (errMsg[0]) {
        OutInit(&out, result, static_cast<std::int32_t>(resultSize));
        OutStr(&out, errMsg);
        if (errKind >= kError) answer = 1;
    }
    OutCheckOvf(&out);
    if (processState.temporaries) CleanupTemps();
    _fpufinit(controlWord);
    RestoreToggles(toggles);
    return answer;
}

extern "C" std::int32_t QX_HOSTCALL Modify(const char* expr, char* result, std::uint32_t resultSize) {
    return ModifyExpression(&lastEvaluateVal, processState.propertyNode, expr, result, resultSize);
}

namespace {

struct ConditionRequest {
    const char* expr;
    OutBuf* out;
    std::int32_t answer;
};

int ConditionBody(void* arg) {
    auto* r = static_cast<ConditionRequest*>(arg);
    FormatSpec format;
    InitFormat(&format);
    ExprValue value{};
    if (ExprEval(r->expr, &value, &format, 1) != 0 || (errMsg[0] && errKind == 2) || value.error) {
        if (errMsg[0])
            OutStr(r->out, errMsg);
        else
            OutError(r->out, &value);
        r->answer = 1;
        return 0;
    }
    TypeRecord* t = UnderlyingType(value.type);
    if (t && t->form == kFormBoolean) {
        r->answer = ValueLow32(value) != 0 ? -1 : 0;
        return 0;
    }
    // The type error replaces a warning the evaluation may have left.
    errMsg[0] = 0;
    errStatus = 255;
    Error(kMsgNotBoolean);
    OutStr(r->out, errMsg);
    r->answer = 1;
    return 0;
}

}  // namespace

std::int32_t EvalConditionImpl(const char* expr, char* result, std::uint32_t resultSize) {
    SavedToggles toggles = SaveToggles();
    std::uint16_t controlWord = _fpuinit();
    OutBuf out;
    OutInit(&out, result, static_cast<std::int32_t>(resultSize));
    errMsg[0] = 0;
    ConditionRequest request{expr, &out, 1};
    if (UnwindProtect(ConditionBody, &request) != 0) {
        OutInit(&out, result, static_cast<std::int32_t>(resultSize));
        OutStr(&out, errMsg);
        request.answer = 1;
    }
    OutCheckOvf(&out);
    if (processState.temporaries) CleanupTemps();
    _fpufinit(controlWord);
    RestoreToggles(toggles);
    return request.answer;
}

extern "C" std::int32_t QX_HOSTCALL EvalCondition(const char* expr, char* result, std::uint32_t resultSize) {
    return EvalConditionImpl(expr, result, resultSize);
}
