// The engine entries the evaluator object calls, one pointer each, so that a host's operation
// reaches exactly one of them. They start as the library's own; tests put recording or faulting
// stand-ins in their place.
#pragma once

#include <cstdint>

#include "evaluator_client.h"

struct EvaluatorEngine {
    using ADDRESS = dbeval32::ADDRESS;
    using ObjInfo = dbeval32::ObjInfo;

    // The evaluation state and the debuggee's life.
    std::int32_t (*initEvaluate)();
    void (*doneEvaluate)();
    void (*startProcess)();
    void (*doneProcess)();
    // Process contexts.
    void* (*newProcess)(unsigned flags);
    void (*switchToProcess)(void* process);
    void (*deleteProcess)(void* process);
    // Symbol tables, files and lines.
    int (*addSymTab)(const char* path, unsigned sectionCount, ObjInfo** sections, ADDRESS* entryPoint,
                     ADDRESS imageBase, void* unused, int* error, ADDRESS unused2, int, unsigned long);
    void (*delSymTab)(int stab);
    void (*getSymTabPath)(int stab, char** path);
    // 0 no line information, 1 the line has no code, 2 the first code address was stored.
    int (*findLineCode)(CodePos pos, ADDRESS* addr);
    int (*findLineCodes)(CodePos pos, int (*cb)(ADDRESS addr));
    int (*getSrcLines)(CodePos pos, int (*cb)(unsigned line));
    CodePos (*findSourceLine)(ADDRESS addr, ADDRESS* lineStart, int* length, int flag);
    int (*getFileCount)(int stab);
    const char* (*getFileName)(int stab, unsigned index);
    void (*setFileName)(int stab, unsigned index, char* name);
    int (*getFileIndex)(int stab, char* name);
    int (*getCompUnitCnt)(int stab);
    int (*getCompUnitNames)(int stab, int flag, int (*cb)(char*, int, int, int));
    int (*getFuncEntryPoints)(int stab, int (*cb)(char* name, ADDRESS addr, unsigned long, unsigned long));
    int (*getCodeRanges)(int stab, int (*cb)(ADDRESS addr, int));
    int (*getCodePosRanges)(ADDRESS addr, int n, int (*cb)(CodePos, ADDRESS), int flag);
    int (*getNearestSymName)(ADDRESS addr, char* buf, int len);
    ADDRESS (*getFunctionAddress)(ADDRESS addr);
    int (*isClassDerived)(char* parentClass, char* childClass);
    // Expressions and the call stack.
    int (*evaluateEx)(char* expStr, char* resultStr, unsigned resultStrSize, int* canModify, int sideEffectsAllowed,
                      CodePos cp, void* optionsStr, ADDRESS* resultAddr, int* resultSize, char* typeStr,
                      unsigned typeStrSize);
    int (*modify)(char* valueStr, char* resultStr, unsigned resultStrSize);
    int (*evalCondition)(char* expStr, char* errStr, unsigned errSize);
    unsigned (*getCallCount)();
    int (*getCallHeaderEx)(unsigned idx, char* hdr, unsigned hdrSize, ADDRESS* retAddr, int qualify);
    CodePos (*getCallPos)(unsigned idx, CodePos* start, CodePos* end, int* frameNo);
    // Inspectors.
    void* (*inspectorCreate)();
    void (*inspectorDestroy)(void* insp);
    int (*inspectorInspect)(void* insp, char* expr, CodePos pos);
    int (*inspectorInspectLocals)(void* insp, CodePos pos, int frame);
    int (*inspectorRefresh)(void* insp);
    void (*inspectorDelete)(void* insp);
    int (*inspectorVerify)(void* insp);
    int (*inspectorSubInspect)(void* parent, unsigned index, void* child);
    int (*inspectorModifyItem)(void* insp, unsigned index, char* value);
    int (*inspectorModifyProperty)(void* insp, unsigned index, char* value);
    const char* (*inspectorGetErrorString)();
    int (*inspectorGetItem)(void* insp, unsigned index, char** name, char** type, char** value, ADDRESS* addr,
                            unsigned* flags);
    int (*inspectorGetProperty)(void* insp, unsigned index, char** name, char** type, char** value, unsigned* flags);
    int (*inspectorGetMethod)(void* insp, unsigned index, char** name, char** type, char** value, ADDRESS* addr,
                              unsigned* flags);
    unsigned (*inspectorGetFlags)(void* insp);
    unsigned (*inspectorGetKind)(void* insp);
    int (*inspectorGetNofField)(void* insp);
    int (*inspectorGetNofProperty)(void* insp);
    int (*inspectorGetNofMethod)(void* insp);
    const char* (*inspectorGetTitleLine)(void* insp);
    const char* (*inspectorGetTypeName)(void* insp);
    const char* (*inspectorGetAddress)(void* insp);
    const char* (*inspectorGetValue)(void* insp);
    const char* (*inspectorGetOriginalString)(void* insp);
    int (*inspectorSetRange)(void* insp, int start, int count);
    int (*inspectorGetRangeIndex)(void* insp);
    CodePos (*inspectorGetSourcePos)(void* insp);
    unsigned (*inspectorSetDisplayOptions)(void* insp, unsigned options);
    int (*inspectorGetBaseCount)(void* insp);
    int (*inspectorGetBaseInfo)(void* insp, unsigned index, char** name, unsigned* memberStart, unsigned* memberCount,
                                unsigned* methodStart, unsigned* methodCount, unsigned* propertyStart,
                                unsigned* propertyCount);
};

// The library's own entries.
extern const EvaluatorEngine kLibraryEvaluatorEngine;
// The entries in force.
extern EvaluatorEngine evaluatorEngine;
