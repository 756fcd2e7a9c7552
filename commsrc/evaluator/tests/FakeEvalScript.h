// What a test tells the fake evaluator library to answer, and the log of every evaluator slot
// the host called. Shared between the test and the fake library in one address space.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstring>

#include "dbeval32.h"

struct FakeEvalScript {
    // The evaluator's own version word and whether its entry answers null.
    unsigned version = 0x60000;
    bool initFails = false;
    // The answer of evaluate.
    const char* resultText = "42";
    const char* typeText = "int";
    int returnCode = 0;
    int canModify = 1;
    dbeval32::ADDRESS resultAddr = 0x1000;
    int resultSize = 4;
    // Called from inside evaluate with the current callback table; the fake then reports the
    // hook's text as its result when the hook answers one.
    const char* (*onEvaluate)(dbeval32::DbEval32ClntOps* ops) = nullptr;
    // The same with the expression; tried first.
    const char* (*onEvaluateExpr)(dbeval32::DbEval32ClntOps* ops, const char* expr) = nullptr;
    // What addSymTab answers (its index, out flags and entry) and what it was last given.
    int symTabIndex = 0;
    int symTabFlags = 0;
    dbeval32::ADDRESS symTabEntry = 0;
    struct SymTabCall {
        char path[260];
        unsigned nSections;
        dbeval32::ObjInfo sections[16];
        dbeval32::ADDRESS imageBase;
        void* fileHandle;
        int nRunFuncs;
        unsigned long runFuncRva;
    } symTabCalls[8] = {};
    int nSymTabCalls = 0;
    // The search path of the last setOption.
    char lastSearchPath[260] = {};
    // The answer of modify and evalCondition.
    const char* modifyText = "7";
    int modifyCode = 0;
    const char* conditionErr = "bad condition";
    int conditionCode = 1;
    // Symbol answers.
    const char* nearestName = "";
    int nearestResult = 9;
    // The link name getLinkName answers (none: it answers 0) and the enclosing routine's start
    // getFunctionAddress answers; the address each was last asked about.
    const char* linkName = nullptr;
    dbeval32::ADDRESS functionAddress = 0;
    dbeval32::ADDRESS linkNameAskedAt = 0;
    dbeval32::ADDRESS functionAskedAt = 0;
    unsigned lineAddrs[8] = {};
    int nLineAddrs = 0;
    // The index getFileIndex answers for a module without a line table.
    int fileIndex = -1;
    unsigned srcLines[16] = {};
    int nSrcLines = 0;
    const char* funcNames[8] = {};
    dbeval32::ADDRESS funcAddrs[8] = {};
    int nFuncs = 0;
    const char* unitNames[8] = {};
    int nUnits = 0;
    // The counts the enumerations answer; negative: the number of items delivered.
    int funcCountAnswer = -1;
    int unitCountAnswer = -1;
    // The debug-information file that symTabPath names (null: none).
    const char* symPath = nullptr;
    // Inspector answers.
    int memberCount = 3;
    const char* memberName = "m";
    unsigned memberAddr = 0x5000;
    int memberRc = 0;
    // The frames the evaluator's call stack holds.
    unsigned callCount = 0;
    // Whether getCallCount and findStaticSymAddress join the log (a host that binds its thread asks
    // for the stack; the others' logs leave them out).
    bool logStackAndStatics = false;
    // Set while the fake runs inside one of its operations.
    std::atomic<int> inside{0};
    // Every slot call, in order.
    char log[256][96];
    int nLog = 0;
    unsigned lastInitFlags = 0;
    // Non-zero: the library also answers a version-5 callback table, with an evaluator of the
    // version-5 layout whose slot 4 gives this version; every old slot it serves joins the log
    // as "old N" and its scalar arguments.
    unsigned v5Version = 0;
    int v5FileCnt = 0;
    // The version-5 callback table the library was last given.
    void* lastV5Table = nullptr;
    dbeval32::DbEval32ClntOps* lastTable = nullptr;

    // Inspector blocks: the result of inspect, inspectLocals and refreshInspector, the flags and
    // the range start every block answers, and a hook called from inside getInspectorMember.
    int inspectRc = 0;
    unsigned inspFlags = 0;
    int rangeIndex = 0;
    const char* (*onInspectItem)(dbeval32::DbEval32ClntOps* ops) = nullptr;

    // The code ranges getCodeRanges reports for every symbol table, and the line starts
    // getCodePosRanges reports: those inside the asked range, in the script's order (a zero line or
    // address is reported as it stands).
    struct CodeRange {
        dbeval32::ADDRESS start;
        int length;
    } codeRanges[16] = {};
    int nCodeRanges = 0;
    struct LineStart {
        CodePos pos;
        dbeval32::ADDRESS addr;
    } lineStarts[32] = {};
    int nLineStarts = 0;
    // Set: getCodePosRanges reports every line start, inside the asked range or not.
    bool lineStartsAnywhere = false;
    // Bit n set: the symbol table of the n-th addSymTab (from 0) has no debug information.
    unsigned noDbgInfoCalls = 0;

    void add(const char* fmt, const char* a = "", unsigned n = 0) {
        if (nLog < 256) std::snprintf(log[nLog++], sizeof log[0], fmt, a, n);
    }
    void reset() {
        nLog = 0;
        version = 0x60000;
        initFails = false;
        onEvaluate = nullptr;
        onEvaluateExpr = nullptr;
        symTabIndex = 0;
        symTabFlags = 0;
        symTabEntry = 0;
        nSymTabCalls = 0;
        lastSearchPath[0] = '\0';
        resultText = "42";
        typeText = "int";
        returnCode = 0;
        funcCountAnswer = -1;
        unitCountAnswer = -1;
        symPath = nullptr;
        fileIndex = -1;
        logStackAndStatics = false;
        callCount = 0;
        nSrcLines = 0;
        nLineAddrs = 0;
        nFuncs = 0;
        nUnits = 0;
        nearestName = "";
        linkName = nullptr;
        functionAddress = 0;
        linkNameAskedAt = 0;
        functionAskedAt = 0;
        v5Version = 0;
        v5FileCnt = 0;
        lastV5Table = nullptr;
        inspectRc = 0;
        inspFlags = 0;
        rangeIndex = 0;
        onInspectItem = nullptr;
        nCodeRanges = 0;
        nLineStarts = 0;
        lineStartsAnywhere = false;
        noDbgInfoCalls = 0;
    }
};

using FakeEvalScriptFunc = FakeEvalScript* (*)();
