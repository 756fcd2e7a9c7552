// CallStdProc: the frame of every standard routine's call (code insight's argument context, the
// I/O check) and the dispatch by id, with each routine's arguments read by the masks of its
// position before its family's lowering gets them.

#include "standard_routine_calls.h"

#include <cstring>
#include <initializer_list>

#include "conditional_name_tests.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_insight.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "list_literals.h"
#include "memory.h"
#include "options.h"
#include "scanner.h"
#include "standard_argument_check.h"
#include "standard_arguments.h"
#include "standard_routine_ids.h"
#include "standard_routine_table.h"
#include "symbol.h"
#include "tamblor_context.h"
#include "token_codes.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

StdProcLowering stdProcLowering = {};

namespace {

constexpr int kScUnsafeCodeWarning = 47;  // x1047 Unsafe code '%s'
constexpr std::uint32_t kScAny = kStdArgAny;
constexpr std::uint32_t kScFile = kStdArgFile | kStdArgText;
constexpr std::uint8_t kScContextList = 11;
constexpr std::uint8_t kScContextAssigned = 13;
// What code insight is told Assigned and Concat take.
constexpr std::uint32_t kScAssignedInsight = 0x321800;
constexpr std::uint32_t kScConcatInsight = 0x241780;

// The arguments read so far, in order.
class ScArgs {
public:
    Node* Add(Node* e) {
        last_ = *tail_ = MakeArgNode(e, nullptr);
        tail_ = &(*tail_)->op2;
        return e;
    }
    // Marks the last argument's cell (kStdArgWidth, kStdArgDecimals).
    void MarkLast(std::uint8_t mark) { last_->spare = mark; }
    Node* List() const { return head_; }

private:
    Node* last_ = nullptr;
    Node* head_ = nullptr;
    Node** tail_ = &head_;
};

bool ScAnsiMode() { return (compOptions.featureFlags & kFeatureAnsiMode) != 0; }

TypeRecord* ScType(Node* e) {
    TypeRecord* t = NodeTypeOf(e);
    return t ? t : StdType(kStdUntyped);
}

bool ScArrayLike(Node* e) { return IsUntypedListLiteral(e) || ScType(e)->form == kFormDynArray; }

// Index and count of Copy, Delete and Insert: Int64 for an array in the x64 build.
std::uint32_t ScIndexMask(Node* stringOrArray) {
#ifdef QX_TARGET_X86
    (void)stringOrArray;
    return kStdArgInteger;
#else
    return ScArrayLike(stringOrArray) ? kStdArgInt64 : kStdArgInteger;
#endif
}

// A file name: the default string's class, or a pointer to its characters.
std::uint32_t ScNameMask() { return kStdArgCharPointer | (ScAnsiMode() ? kStdArgAnsiString : kStdArgUnicodeString); }

// "(" and the masks in order, the first `required` of them always, the others while "," follows;
// then ")".
void ScList(ScArgs& a, std::initializer_list<std::uint32_t> masks, std::size_t required) {
    std::size_t i = 0;
    for (std::uint32_t mask : masks) {
        if (i == 0)
            a.Add(FirstArg(mask));
        else if (i < required || token.code == tComma)
            a.Add(NextArg(mask));
        else
            break;
        ++i;
    }
    NoMoreArgs();
}

void ScOne(ScArgs& a, std::uint32_t mask) { ScList(a, {mask}, 1); }

// A routine whose argument list may be left out, or be empty.
void ScOptionalList(ScArgs& a, std::uint32_t mask) {
    if (token.code != tLParen) return;
    SkipLParen();
    if (token.code != tRParen) a.Add(GetArg(mask));
    NoMoreArgs();
}

void ScTypeId(ScArgs& a, std::uint32_t mask) {
    SkipLParen();
    a.Add(GetTypeIdArg(mask));
    NoMoreArgs();
}

// One expression in the context given.
void ScExpression(ScArgs& a, std::uint32_t mask, std::uint8_t context) {
    SkipLParen();
    a.Add(GetAnyArgIn(mask, context));
    NoMoreArgs();
}

// Expressions in the context given, separated by ",".
void ScExpressions(ScArgs& a, std::uint32_t mask, std::uint8_t context) {
    SkipLParen();
    a.Add(GetAnyArgIn(mask, context));
    while (token.code == tComma) {
        SkipComma();
        a.Add(GetAnyArgIn(mask, context));
    }
    NoMoreArgs();
}

// After a value of Write or Str: ":" width and ":" decimals.
void ScWidths(ScArgs& a) {
    for (int i = 0; i < 2 && token.code == tColon; ++i) {
        Scan();
        a.Add(GetArg(kStdArgInteger));
        a.MarkLast(i == 0 ? kStdArgWidth : kStdArgDecimals);
    }
}

// Read, Readln, Write, Writeln: the file and the items, all optional.
void ScItems(ScArgs& a, bool widths) {
    if (token.code != tLParen) return;
    SkipLParen();
    if (token.code != tRParen) {
        for (;;) {
            a.Add(GetAnyArgIn(kScAny, ctxExpr));
            if (widths) ScWidths(a);
            if (token.code != tComma) break;
            SkipComma();
        }
    }
    NoMoreArgs();
}

// New's constructor or Dispose's destructor: after ",", a name, kept for the lookup among the
// target's members (not an expression: the name need not be visible where the call stands).
void ScMemberName(StdProcCall* call) {
    if (token.code != tComma) return;
    SkipComma();
    if (token.code != tIdent) {
        Expected(tIdent);
        return;
    }
    call->memberName =
        static_cast<const char*>(ExprDupMem(token.text, static_cast<std::int32_t>(std::strlen(token.text)) + 1));
    call->memberHash = token.hash;
    Scan();
}

bool ScUnsafe(std::int32_t id) {
    switch (id) {
        case kStdRoutineAddr:
        case kStdRoutineBlockRead:
        case kStdRoutineBlockWrite:
        case kStdRoutineFail:
        case kStdRoutineFreeMem:
        case kStdRoutineGetMem:
        case kStdRoutineReallocMem:
        case kStdRoutineHi:
        case kStdRoutineLo:
        case kStdRoutinePtr:
        case kStdRoutineSwap: return true;
        default: return false;
    }
}

bool ScAcceptsPrebuilt(std::int32_t id) {
    switch (id) {
        case kStdRoutineAbs:
        case kStdRoutineAssigned:
        case kStdRoutineLength:
        case kStdRoutineRound:
        case kStdRoutineTrunc: return true;
        default: return false;
    }
}

// The arguments of the routine of the id, read by the masks of their positions.
void ScReadArguments(StdProcCall* call, ScArgs& a) {
    std::int32_t id = call->id;
    switch (id) {
        case kStdRoutineAbs:
        case kStdRoutineSqr: ScOne(a, kStdArgInteger | kStdArgReal | kStdArgInt64); return;
        case kStdRoutineAddr: ScExpression(a, kScAny, ctxProcValue); return;
        case kStdRoutineAppend: ScOne(a, kStdArgText); return;
        case kStdRoutineTruncate: ScOne(a, kStdArgFile); return;
        case kStdRoutineAssign:
        case kStdRoutineAssignFile: ScList(a, {kScFile, ScNameMask(), kStdArgInteger}, 2); return;
        case kStdRoutineAssigned: ScExpression(a, kScAssignedInsight, kScContextAssigned); return;
        case kStdRoutineBlockRead:
        case kStdRoutineBlockWrite:
            ScList(a, {kStdArgFile, kScAny, kStdArgInteger, kStdArgVariable | kStdArgInteger}, 3);
            return;
        case kStdRoutineChr: ScOne(a, kStdArgInteger | kStdArgInt64); return;
        case kStdRoutineClose:
        case kStdRoutineErase:
        case kStdRoutineCloseFile:
        case kStdRoutineFilePos:
        case kStdRoutineFileSize: ScOne(a, kScFile); return;
        case kStdRoutineConcat: ScExpressions(a, kScConcatInsight, kScContextList); return;
        case kStdRoutineDec:
        case kStdRoutineInc: {
            Node* variable = a.Add(FirstArg(0xC0817));
            bool variant = ScType(variable)->form == kFormVariant;
            if (token.code == tComma) a.Add(NextArg(variant ? kStdArgVariant : kStdArgInteger | kStdArgInt64));
            NoMoreArgs();
            return;
        }
        case kStdRoutineDispose:
            a.Add(FirstArg(kStdArgPointer));
            ScMemberName(call);
            NoMoreArgs();
            return;
        case kStdRoutineFreeMem: ScList(a, {kStdArgPointer, 0x12}, 1); return;
        case kStdRoutineEof: ScOptionalList(a, kScFile); return;
        case kStdRoutineEoln:
        case kStdRoutineSeekEof:
        case kStdRoutineSeekEoln: ScOptionalList(a, kStdArgText); return;
        case kStdRoutineExclude:
        case kStdRoutineInclude: {
            Node* set = a.Add(FirstArg(kStdArgSet | kStdArgRecord));
            a.Add(NextArg(ScType(set)->form == kFormSet ? 0x7 : kScAny));
            NoMoreArgs();
            return;
        }
        case kStdRoutineExit:
            if (token.code != tLParen) return;
            SkipLParen();
            if (token.code != tRParen) a.Add(GetAnyArg(kScAny));
            NoMoreArgs();
            return;
        case kStdRoutineFillChar: ScList(a, {kScAny, 0x12, 0x7}, 3); return;
        case kStdRoutineGetMem: ScList(a, {kStdArgPointer, 0x12}, 2); return;
        case kStdRoutineHalt:
        case kStdRoutineRunError: ScOptionalList(a, kStdArgInteger); return;
        case kStdRoutineHi:
        case kStdRoutineLo:
        case kStdRoutineOdd:
        case kStdRoutineSwap: ScOne(a, kStdArgInteger); return;
        case kStdRoutineHigh:
        case kStdRoutineLow: ScTypeId(a, 0x11780); return;
        case kStdRoutineLength: ScOne(a, 0x211780); return;
        case kStdRoutineNew:
            SkipLParen();
            a.Add(GetTypeIdArg(kStdArgPointer));
            ScMemberName(call);
            NoMoreArgs();
            return;
        case kStdRoutineOrd: ScOne(a, 0x7); return;
        case kStdRoutinePi:
            if (token.code != tLParen) return;
            SkipLParen();
            NoMoreArgs();
            return;
        case kStdRoutinePred:
        case kStdRoutineSucc: ScOne(a, 0x17); return;
        case kStdRoutinePtr: ScList(a, {kStdArgInt64, kStdArgInteger}, 1); return;
        case kStdRoutineRead:
        case kStdRoutineReadln: ScItems(a, false); return;
        case kStdRoutineWrite:
        case kStdRoutineWriteln: ScItems(a, true); return;
        case kStdRoutineRename: ScList(a, {kScFile, ScNameMask()}, 2); return;
        case kStdRoutineReset:
        case kStdRoutineRewrite: ScList(a, {kScFile, ScNameMask() | kStdArgInteger, kStdArgInteger}, 1); return;
        case kStdRoutineSeek: ScList(a, {kStdArgFile, kStdArgInteger}, 2); return;
        case kStdRoutineSetTextBuf: ScList(a, {kStdArgText, kScAny, kStdArgInteger}, 2); return;
        case kStdRoutineSizeOf:
        case kStdRoutineTypeHandle:
        case kStdRoutineTypeInfo:
        case kStdRoutineTypeOf:
        case kStdRoutineDefault:
        case kStdRoutineIsManagedType:
        case kStdRoutineHasWeakRef:
        case kStdRoutineGetTypeKind: ScTypeId(a, kScAny); return;
        case kStdRoutineStr:
            SkipLParen();
            a.Add(GetArg(kStdArgInteger | kStdArgReal | kStdArgInt64));
            ScWidths(a);
            a.Add(NextArg(0x80010780));
            NoMoreArgs();
            return;
        case kStdRoutineVal: ScList(a, {0x200700, 0x8000001A, kStdArgVariable | kStdArgInteger}, 3); return;
        case kStdRoutineRound:
        case kStdRoutineTrunc: ScOne(a, kStdArgReal | kStdArgRecord); return;
        case kStdRoutineCopy: {
            Node* source = a.Add(FirstArg(0x1780));
            if (!(ScArrayLike(source) && token.code == tRParen)) {
                std::uint32_t mask = ScIndexMask(source);
                a.Add(NextArg(mask));
                if (token.code == tComma) a.Add(NextArg(mask));
            }
            NoMoreArgs();
            return;
        }
        case kStdRoutineDelete: {
            Node* target = a.Add(FirstArg(0x80001780));
            std::uint32_t mask = ScIndexMask(target);
            a.Add(NextArg(mask));
            a.Add(LastArg(mask));
            return;
        }
        case kStdRoutineInsert: {
            a.Add(FirstArg(kScAny));
            Node* target = a.Add(NextArg(0x80001780));
            a.Add(LastArg(ScIndexMask(target)));
            return;
        }
        case kStdRoutineSetLength:
            a.Add(FirstArg(0x80001780));
            do a.Add(NextArg(0x12));
            while (token.code == tComma);
            NoMoreArgs();
            return;
        case kStdRoutineInitialize:
        case kStdRoutineFinalize: ScList(a, {kScAny, 0x12}, 1); return;
        case kStdRoutineReallocMem: ScList(a, {kStdArgVariable | kStdArgPointer, 0x12}, 2); return;
        case kStdRoutineSetString: ScList(a, {0x80000780, 0x10800, kStdArgInteger}, 3); return;
        case kStdRoutineGetDir: ScList(a, {kStdArgInteger, 0x80000780}, 2); return;
        case kStdRoutineSlice: ScList(a, {kStdArgArray, kStdArgInteger}, 2); return;
        case kStdRoutineAssert:
            ScList(a, {kStdArgBoolean, ScAnsiMode() ? kStdArgAnsiString : kStdArgUnicodeString}, 1);
            return;
        case kStdRoutineVarClear: ScOne(a, 0x80040000); return;
        case kStdRoutineVarCopy: ScList(a, {0x80040000, kStdArgVariant}, 2); return;
        case kStdRoutineVarCast: ScList(a, {0x80040000, kStdArgVariant, kStdArgInteger}, 3); return;
        case kStdRoutineVarArrayRedim: ScList(a, {0x80040000, kStdArgInteger}, 2); return;
        case kStdRoutineAtomicCmpExchange: ScList(a, {0x812, 0x812, 0x812, kStdArgBoolean}, 3); return;
        case kStdRoutineAtomicExchange: ScList(a, {0x812, 0x812}, 2); return;
        case kStdRoutineAtomicIncrement:
        case kStdRoutineAtomicDecrement: ScList(a, {0x12, 0x12}, 1); return;
        case kStdRoutineMulDivInt64: ScList(a, {kStdArgInt64, kStdArgInt64, kStdArgInt64, kStdArgInt64}, 3); return;
        case kStdRoutineIsConstValue: ScOne(a, kScAny); return;
#ifdef QX_TARGET_X86
        case kStdRoutineBuiltInArcTan2: ScList(a, {kStdArgReal, kStdArgReal}, 2); return;
        case kStdRoutineBuiltInArcTan:
        case kStdRoutineBuiltInCos:
        case kStdRoutineBuiltInLn:
        case kStdRoutineBuiltInLnXPlus1:
        case kStdRoutineBuiltInLog10:
        case kStdRoutineBuiltInLog2:
        case kStdRoutineBuiltInSin:
        case kStdRoutineBuiltInSqrt:
        case kStdRoutineBuiltInTan: ScOne(a, kStdArgReal); return;
#else
        case kStdRoutineVarArgStart:
        case kStdRoutineVarArgEnd: ScOne(a, kStdArgVariable | kStdArgPointer); return;
        case kStdRoutineVarArgGetValue:
            a.Add(FirstArg(kStdArgVariable | kStdArgPointer));
            SkipComma();
            a.Add(GetTypeIdArg(kScAny));
            NoMoreArgs();
            return;
        case kStdRoutineVarArgCopy: ScList(a, {kStdArgVariable | kStdArgPointer, kStdArgPointer}, 2); return;
#endif
        // Break, Continue, Fail, ReturnAddress, AddressOfReturnAddress, MemoryBarrier: no list.
        default: return;
    }
}

// Routines that only the compiler builds, never parsed from a source.
void ScRefuseBuiltOnly(std::int32_t id) {
    switch (id) {
        case kStdRoutineGetClassType: InternalError("ST", kStGetClassTypeParsed);
#ifndef QX_TARGET_X86
        case kStdRoutineMulDivComp: InternalError("ST", kStMulDivCompParsed);
#endif
        case kStdRoutineMulDivInt64Call:
        case kStdRoutineMulDivModInt64Call:
        case kStdRoutineNewMem:
        case kStdRoutineGetVMTPtrOffset: InternalError("ST", kStNeverParsed);
        default:
            if (id < 0 || id > kStdRoutineDeclared) InternalError("ST", kStNeverParsed);
    }
}

Node* ScIntrinsicCall(StdProcCall* call) {
    TypeRecord* type = call->prebuilt ? NodeTypeOf(call->prebuilt) : VoidType();
    return MakeOp(kNodeIntrinsicCall, type, SymNode(call->routine), call->args);
}

Node* ScDispatch(StdProcCall* call) {
    std::int32_t id = call->id;
    ScRefuseBuiltOnly(id);
    if (id == kStdRoutineDefined || id == kStdRoutineDeclared)
        return ConditionalNameTest(call->routine, id == kStdRoutineDeclared);
    if (ScUnsafe(id)) Warn(kScUnsafeCodeWarning, call->name);
    if (call->prebuilt) {
        call->args = call->prebuilt->op2;
    } else {
        ScArgs args;
        ScReadArguments(call, args);
        call->args = args.List();
    }
    Node* (*lower)(StdProcCall*) = stdProcLowering.lower[StdProcFamilyOf(id)];
    return lower ? lower(call) : ScIntrinsicCall(call);
}

}  // namespace

StdProcFamily StdProcFamilyOf(std::int32_t id) {
    switch (id) {
        case kStdRoutineAssigned:
        case kStdRoutineSizeOf:
        case kStdRoutineTypeHandle:
        case kStdRoutineTypeInfo:
        case kStdRoutineTypeOf:
        case kStdRoutineDefault:
        case kStdRoutineGetClassType:
        case kStdRoutineGetVMTPtrOffset:
        case kStdRoutineIsConstValue:
        case kStdRoutineIsManagedType:
        case kStdRoutineHasWeakRef:
        case kStdRoutineGetTypeKind: return kStdFamilyTypes;
        case kStdRoutineDispose:
        case kStdRoutineFillChar:
        case kStdRoutineFreeMem:
        case kStdRoutineGetMem:
        case kStdRoutineNew:
        case kStdRoutineInitialize:
        case kStdRoutineFinalize:
        case kStdRoutineReallocMem:
        case kStdRoutineNewMem: return kStdFamilyMemory;
        case kStdRoutineConcat:
        case kStdRoutineHigh:
        case kStdRoutineLength:
        case kStdRoutineLow:
        case kStdRoutineStr:
        case kStdRoutineVal:
        case kStdRoutineCopy:
        case kStdRoutineDelete:
        case kStdRoutineInsert:
        case kStdRoutineSetLength:
        case kStdRoutineSetString: return kStdFamilyStrings;
        case kStdRoutineAppend:
        case kStdRoutineAssign:
        case kStdRoutineBlockRead:
        case kStdRoutineBlockWrite:
        case kStdRoutineClose:
        case kStdRoutineEof:
        case kStdRoutineEoln:
        case kStdRoutineErase:
        case kStdRoutineFilePos:
        case kStdRoutineFileSize:
        case kStdRoutineRead:
        case kStdRoutineReadln:
        case kStdRoutineRename:
        case kStdRoutineReset:
        case kStdRoutineRewrite:
        case kStdRoutineSeek:
        case kStdRoutineSeekEof:
        case kStdRoutineSeekEoln:
        case kStdRoutineSetTextBuf:
        case kStdRoutineTruncate:
        case kStdRoutineWrite:
        case kStdRoutineWriteln:
        case kStdRoutineAssignFile:
        case kStdRoutineCloseFile:
        case kStdRoutineGetDir: return kStdFamilyFiles;
        default: return kStdFamilyOrdinals;
    }
}

Node* CallStdProc(Node* routineOrCall) {
    Node* prebuilt = nullptr;
    Symbol* routine = nullptr;
    if (IsSymbolLeaf(routineOrCall)) {
        routine = NodeSym(routineOrCall);
    } else {
        prebuilt = routineOrCall;
        routine = prebuilt->kind == kNodeCall && prebuilt->op1 && IsSymbolLeaf(prebuilt->op1) ? NodeSym(prebuilt->op1)
                                                                                              : nullptr;
    }
    if (token.code == tTamblorPoint && routine) TamblorExprSymbol(routine);
    TamblorContextFrame context(kStdArgumentInsightKind);
    context.Record().overloads = prebuilt ? reinterpret_cast<Symbol*>(prebuilt) : routine;
    if (!routine || routine->kind != kSymStdProc) InternalError("ST", kStNotStandardRoutine);
    auto id = static_cast<std::int32_t>(routine->value);
    const char* name = id >= 0 && id < kStdRoutineRows ? magicName[id] + 1 : "";
    bool ioCheck = id >= 0 && id <= kStdRoutineRows && (ioTestTab[id] & kStdIoTest) && compOptions.switches['I' - 'A'];
    // Only the routines that take a call with its arguments built are ever handed one.
    if (prebuilt && !ScAcceptsPrebuilt(id)) InternalError("ST", kStNotStandardRoutine);
    StdProcCall call{routine, id, name, prebuilt, nullptr, nullptr, 0};
    Node* result = ScDispatch(&call);
    if (!result) result = ErrorNode();
    if (ioCheck) {
        Node* checked = MakeOp(kNodeIoResultCheck, NodeTypeOf(result), result, nullptr);
        checked->valueFlags = NodeValueFlags(result);
        result = checked;
    }
    return result;
}
