// The library's own engine entries in the order of the table.

#include "evaluator_engine.h"

#include "call_frames.h"
#include "call_header.h"
#include "code_ranges.h"
#include "debug_symbol_tables.h"
#include "debugger_class_derivation.h"
#include "evaluator_engine_entries.h"
#include "evaluator_processes.h"
#include "expression_evaluation.h"
#include "inspectors.h"
#include "line_queries.h"
#include "nearest_symbol_names.h"
#include "process_lifecycle.h"
#include "source_line_cache.h"
#include "source_file_tables.h"
#include "source_positions.h"

namespace {

using ADDRESS = dbeval32::ADDRESS;

int EngineEvaluateEx(char* expStr, char* resultStr, unsigned resultStrSize, int* canModify, int sideEffectsAllowed,
                     CodePos cp, void* optionsStr, ADDRESS* resultAddr, int* resultSize, char* typeStr,
                     unsigned typeStrSize) {
    // The position is opaque to the expression engine (the scope was selected beforehand).
    EvalCodePos position{{cp.file_index, cp.line_no, cp.symtab_no, 0}};
    EvalAddress address = resultAddr ? static_cast<EvalAddress>(*resultAddr) : 0;
    auto answer = EvaluateEx(expStr, resultStr, resultStrSize, canModify, sideEffectsAllowed, &position,
                             static_cast<const char*>(optionsStr), resultAddr ? &address : nullptr, resultSize, typeStr,
                             typeStrSize);
    if (resultAddr) *resultAddr = static_cast<ADDRESS>(address);
    return static_cast<int>(answer);
}

int EngineModify(char* valueStr, char* resultStr, unsigned resultStrSize) {
    return Modify(valueStr, resultStr, resultStrSize);
}

int EngineEvalCondition(char* expStr, char* errStr, unsigned errSize) { return EvalCondition(expStr, errStr, errSize); }

void EngineDoneProcess() { DoneProcess(); }

void EngineSetFileName(int stab, unsigned index, char* name) { setFileName(stab, index, name); }

int EngineGetFileIndex(int stab, char* name) { return getFileIndex(stab, name); }

unsigned EngineGetCallCount() { return GetCallCount(); }

int EngineGetCallHeaderEx(unsigned idx, char* hdr, unsigned hdrSize, ADDRESS* retAddr, int qualify) {
    std::uint64_t at = 0;
    int result = GetCallHeaderEx(idx, hdr, hdrSize, retAddr ? &at : nullptr, qualify);
    if (retAddr) *retAddr = static_cast<ADDRESS>(at);
    return result;
}

}  // namespace

const EvaluatorEngine kLibraryEvaluatorEngine = {
    .initEvaluate = initEvaluate,
    .doneEvaluate = doneEvaluate,
    .startProcess = StartProcess,
    .doneProcess = EngineDoneProcess,
    .newProcess = NewProcess,
    .switchToProcess = SwitchToProcess,
    .deleteProcess = DeleteProcess,
    .addSymTab = AddSymTab,
    .delSymTab = DelSymTab,
    .getSymTabPath = GetSymTabPath,
    .findLineCode = FindLineCode,
    .findLineCodes = FindLineCodes,
    .getSrcLines = GetSrcLines,
    .findSourceLine = FindSourceLine,
    .getFileCount = getFileCount,
    .getFileName = getFileName,
    .setFileName = EngineSetFileName,
    .getFileIndex = EngineGetFileIndex,
    .getCompUnitCnt = DebuggerGetCompUnitCnt,
    .getCompUnitNames = DebuggerGetCompUnitNames,
    .getFuncEntryPoints = DebuggerGetFuncEntryPoints,
    .getCodeRanges = GetCodeRanges,
    .getCodePosRanges = GetCodePosRanges,
    .getNearestSymName = GetNearestSymName,
    .getFunctionAddress = GetFunctionAddress,
    .isClassDerived = IsClassDerived,
    .evaluateEx = EngineEvaluateEx,
    .modify = EngineModify,
    .evalCondition = EngineEvalCondition,
    .getCallCount = EngineGetCallCount,
    .getCallHeaderEx = EngineGetCallHeaderEx,
    .getCallPos = GetCallPos,
    .inspectorCreate = InspectorCreate,
    .inspectorDestroy = [](void* insp) { InspectorDestroy(insp); },
    .inspectorInspect = InspectorInspect,
    .inspectorInspectLocals = InspectorInspectLocals,
    .inspectorRefresh = InspectorRefresh,
    .inspectorDelete = [](void* insp) { InspectorDelete(insp); },
    .inspectorVerify = InspectorVerify,
    .inspectorSubInspect = InspectorSubInspect,
    .inspectorModifyItem = InspectorModifyItem,
    .inspectorModifyProperty = InspectorModifyProperty,
    .inspectorGetErrorString = InspectorGetErrorString,
    .inspectorGetItem = InspectorGetItem,
    .inspectorGetProperty = InspectorGetProperty,
    .inspectorGetMethod = InspectorGetMethod,
    .inspectorGetFlags = InspectorGetFlags,
    .inspectorGetKind = InspectorGetKind,
    .inspectorGetNofField = InspectorGetNofField,
    .inspectorGetNofProperty = InspectorGetNofProperty,
    .inspectorGetNofMethod = InspectorGetNofMethod,
    .inspectorGetTitleLine = InspectorGetTitleLine,
    .inspectorGetTypeName = InspectorGetTypeName,
    .inspectorGetAddress = InspectorGetAddress,
    .inspectorGetValue = InspectorGetValue,
    .inspectorGetOriginalString = InspectorGetOriginalString,
    .inspectorSetRange = InspectorSetRange,
    .inspectorGetRangeIndex = InspectorGetRangeIndex,
    .inspectorGetSourcePos = InspectorGetSourcePos,
    .inspectorSetDisplayOptions = InspectorSetDisplayOptions,
    .inspectorGetBaseCount = InspectorGetBaseCount,
    .inspectorGetBaseInfo = InspectorGetBaseInfo,
};

EvaluatorEngine evaluatorEngine = kLibraryEvaluatorEngine;
