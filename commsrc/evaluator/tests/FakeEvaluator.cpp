// A stand-in for the compiler library's evaluator: every slot logs its call and answers what
// the test's script says.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "FakeEvalScript.h"
#include "FakeEvalV5.h"
#include "FakeLineTable.h"
#ifdef FAKE_OSTREL_COMPILER
#include "FakeOstrelCompiler.h"
#endif

#ifdef _WIN32
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using EvAddr = dbeval32::ADDRESS;
using dbeval32::DbEval32;
using dbeval32::DbEval32ClntOps;
using dbeval32::DebugScope;
using dbeval32::ObjInfo;
using dbeval32::symStgClass;

namespace {
FakeEvalScript script;
DbEval32ClntOps* currentTable = nullptr;

void cut(char* buf, unsigned size, const char* text) {
    if (!buf || size == 0) return;
    size_t n = std::strlen(text);
    if (n > size - 1) n = size - 1;
    std::memcpy(buf, text, n);
    buf[n] = '\0';
}

struct Inside {
    Inside() { ++script.inside; }
    ~Inside() { --script.inside; }
};

class FakeEval final : public DbEval32 {
public:
    void setCallBacks(DbEval32ClntOps* ops) override {
        script.add("setCallBacks");
        currentTable = ops;
        script.lastTable = ops;
    }
    unsigned version() override {
        script.add("version");
        return script.version;
    }
    void setOption(dbeval32::EvaluatorOption* opt) override {
        // The search path joins the log entry: a host sets it image by image.
        script.add("setOption %s", opt && opt->kind == 0 && opt->searchPath ? opt->searchPath : "");
        if (opt && opt->kind == 0)
            std::snprintf(script.lastSearchPath, sizeof script.lastSearchPath, "%s",
                          opt->searchPath ? opt->searchPath : "(null)");
    }
    void getOption(dbeval32::EvaluatorOption*) override { script.add("getOption"); }
    void destruct() override {
        script.add("destruct");
        currentTable = nullptr;
        delete this;
    }
    void resetEvalInit() override { script.add("resetEvalInit"); }
    void startProcess() override { script.add("startProcess"); }
    void terminateProcess() override { script.add("terminateProcess"); }
    int addSymTab(const char* path, unsigned nSections, ObjInfo** sections, EvAddr* entry, EvAddr imageBase,
                  void* fileHandle, int* flags, EvAddr, int nRunFuncs, unsigned long runFuncRva) override {
        script.add("addSymTab");
        if (script.nSymTabCalls < 8) {
            auto& c = script.symTabCalls[script.nSymTabCalls++];
            std::snprintf(c.path, sizeof c.path, "%s", path ? path : "");
            c.nSections = nSections;
            for (unsigned i = 0; i < nSections && i < 16; ++i)
                if (sections && sections[i]) c.sections[i] = *sections[i];
            c.imageBase = imageBase;
            c.fileHandle = fileHandle;
            c.nRunFuncs = nRunFuncs;
            c.runFuncRva = runFuncRva;
        }
        if (entry) *entry = script.symTabEntry;
        // A module with a line table beside it gets a symbol table of its own with debug information.
        int tableStab = fakelines::load(path, imageBase);
        if (tableStab >= 0) {
            if (flags) *flags = 0;
            return tableStab;
        }
        const int call = script.nSymTabCalls - 1;
        const bool noDbgInfo = call >= 0 && call < 32 && (script.noDbgInfoCalls >> call) & 1;
        if (flags) *flags = noDbgInfo ? 1 : script.symTabFlags;
        return script.symTabIndex;
    }
    void delSymTab(int stab, int flag) override {
        char t[32];
        std::snprintf(t, sizeof t, "%d %d", stab, flag);
        script.add("delSymTab %s", t);
        fakelines::drop(stab);
    }
    void symTabPath(int stab, char** path) override {
        script.add("symTabPath %s%u", "", unsigned(stab));
        if (path) *path = const_cast<char*>(script.symPath);
    }
    int findLineCode(CodePos, EvAddr*) override { return 0; }
    int findLineCodes(CodePos pos, int (*cb)(EvAddr)) override {
        script.add("findLineCodes");
        if (fakelines::has(int(pos.symtab_no))) return fakelines::findLineCodes(pos, cb);
        int n = 0;
        while (n < script.nLineAddrs)
            if (!cb(script.lineAddrs[n++])) break;
        return n;
    }
    int getSrcLines(CodePos pos, int (*cb)(unsigned)) override {
        script.add("getSrcLines %s%u", "", pos.line_no);
        if (fakelines::has(int(pos.symtab_no))) return fakelines::getSrcLines(pos, cb);
        int n = 0;
        for (int i = 0; i < script.nSrcLines; ++i) {
            if (script.srcLines[i] < pos.line_no) continue;
            ++n;
            if (!cb(script.srcLines[i])) break;
        }
        return n;
    }
    CodePos findSourceLine(EvAddr addr, EvAddr* lineStart, int* lineLength) override {
        return fakelines::findSourceLine(addr, lineStart, lineLength);
    }
    int getFileCnt(int stab) override { return fakelines::getFileCnt(stab); }
    const char* getFileName(int stab, unsigned index) override { return fakelines::getFileName(stab, index); }
    void setFileName(int, unsigned, char*) override {}
    int getFileIndex(int stab, char* name) override {
        return fakelines::has(stab) ? fakelines::getFileIndex(stab, name) : script.fileIndex;
    }
    int getCompUnitCnt(int) override { return 0; }
    int getCompUnitNames(int, int flag, int (*cb)(char*, int, int, int)) override {
        script.add("getCompUnitNames %s%u", "", unsigned(flag));
        int n = 0;
        while (n < script.nUnits) {
            int i = n++;
            if (!cb(const_cast<char*>(script.unitNames[i]), i, i * 2, i * 2 + 1)) break;
        }
        return script.unitCountAnswer >= 0 ? script.unitCountAnswer : n;
    }
    int getFuncEntryPoints(int, int (*cb)(char*, EvAddr, unsigned long, unsigned long)) override {
        script.add("getFuncEntryPoints");
        int n = 0;
        while (n < script.nFuncs) {
            int i = n++;
            if (!cb(const_cast<char*>(script.funcNames[i]), script.funcAddrs[i], 16 * unsigned(i + 1), unsigned(i)))
                break;
        }
        return script.funcCountAnswer >= 0 ? script.funcCountAnswer : n;
    }
    int getCodeRanges(int stab, int (*cb)(EvAddr, int)) override {
        script.add("getCodeRanges %s%u", "", unsigned(stab));
        int n = 0;
        while (n < script.nCodeRanges) {
            const auto& r = script.codeRanges[n++];
            if (!cb(r.start, r.length)) break;
        }
        return n;
    }
    int getCodePosRanges(EvAddr addr, int len, int (*cb)(CodePos, EvAddr)) override {
        char t[40];
        std::snprintf(t, sizeof t, "0x%llx %d", static_cast<unsigned long long>(addr), len);
        script.add("getCodePosRanges %s", t);
        int n = 0;
        for (int i = 0; i < script.nLineStarts; ++i) {
            const auto& l = script.lineStarts[i];
            // A zero address belongs to every range: the evaluator's bogus answer.
            if (!script.lineStartsAnywhere && l.addr != 0 && (l.addr < addr || l.addr >= addr + EvAddr(len))) continue;
            ++n;
            if (!cb(l.pos, l.addr)) break;
        }
        return n;
    }
    int getNearestSymName(EvAddr, char* buf, int len) override {
        cut(buf, unsigned(len), script.nearestName);
        return script.nearestResult;
    }
    EvAddr findStaticSymAddress(int, char* name) override {
        if (script.logStackAndStatics) script.add("findStaticSymAddress %s", name ? name : "");
        return 0;
    }
    EvAddr getFunctionAddress(EvAddr addr) override {
        script.functionAskedAt = addr;
        return script.functionAddress;
    }
    int getScopes(CodePos, int, int, void*, int (*)(DebugScope*, void*)) override { return 0; }
    int getVariableInfo(DebugScope*, int, int, int, void*,
                        int (*)(char*, char*, char*, EvAddr, symStgClass, int, void*)) override {
        return 0;
    }
    int getLinkName(EvAddr addr, char* buf, int size) override {
        script.linkNameAskedAt = addr;
        if (!script.linkName) return 0;
        cut(buf, unsigned(size), script.linkName);
        return 1;
    }
    int setEvaluatorContext() override {
        script.add("setEvaluatorContext");
        return 0;
    }
    void* evaluatorContext() override { return this; }
    int isClassDerived(char* parent, char*) override {
        script.add("isClassDerived %s", parent ? parent : "");
        return 2;
    }
    int evaluate(char* expStr, char* resultStr, unsigned resultStrSize, int* canModify, int, CodePos, void*,
                 EvAddr* resultAddr, int* resultSize, char* typeStr, unsigned typeStrSize) override {
        Inside in;
        script.add("evaluate %s", expStr ? expStr : "");
        const char* text = script.resultText;
        if (script.onEvaluateExpr && currentTable) {
            if (const char* hooked = script.onEvaluateExpr(currentTable, expStr ? expStr : "")) text = hooked;
        } else if (script.onEvaluate && currentTable)
            if (const char* hooked = script.onEvaluate(currentTable)) text = hooked;
        cut(resultStr, resultStrSize, text);
        cut(typeStr, typeStrSize, script.typeText);
        if (canModify) *canModify = script.canModify;
        if (resultAddr) *resultAddr = script.resultAddr;
        if (resultSize) *resultSize = script.resultSize;
        return script.returnCode;
    }
    int modify(char* valueStr, char* resultStr, unsigned resultStrSize) override {
        Inside in;
        script.add("modify %s", valueStr ? valueStr : "");
        cut(resultStr, resultStrSize, script.modifyText);
        return script.modifyCode;
    }
    int evalCondition(char* expStr, char* errStr, unsigned errSize) override {
        Inside in;
        script.add("evalCondition %s", expStr ? expStr : "");
        cut(errStr, errSize, script.conditionErr);
        return script.conditionCode;
    }
    unsigned getCallCount() override {
        if (script.logStackAndStatics) script.add("getCallCount");
        return script.callCount;
    }
    int getCallHeader(unsigned idx, char* hdr, unsigned hdrSize, EvAddr* retAddr, int qualify) override {
        if (!script.logStackAndStatics) return 0;
        char t[32];
        std::snprintf(t, sizeof t, "%u %d", idx, qualify);
        script.add("getCallHeader %s", t);
        cut(hdr, hdrSize, "frame");
        if (retAddr) *retAddr = 0x401000u + idx;
        return 1;
    }
    CodePos getCallPos(unsigned, CodePos*, CodePos*, int*) override { return CodePos{0, 0, 0}; }
    void newBlock(void** insp, unsigned) override {
        script.add("newBlock");
        if (insp) *insp = new int(0);
    }
    void disposeBlock(void** insp) override {
        script.add("disposeBlock");
        if (insp) delete static_cast<int*>(*insp);
    }
    int inspect(char* expr, void*, CodePos, int) override {
        script.add("inspect %s", expr ? expr : "");
        return script.inspectRc;
    }
    int inspectLocals(void*, CodePos, int frame) override {
        script.add("inspectLocals %s%u", "", unsigned(frame));
        return script.inspectRc;
    }
    int refreshInspector(void*) override {
        script.add("refreshInspector");
        return script.inspectRc;
    }
    void deleteInspector(void*) override {}
    int verifyInspect(void*) override { return 1; }
    int subInspect(void*, void*, int, unsigned index) override {
        script.add("subInspect %s%u", "", index);
        return 0;
    }
    int changeInspectValue(void*, unsigned, char*) override { return 0; }
    int changePropertyValue(void*, unsigned, char*) override { return 0; }
    const char* inspectErrStr(void*) override { return ""; }
    int getInspectorMember(void*, unsigned index, char** name, char** type, char** value, EvAddr* addr,
                           unsigned* flags) override {
        script.add("getInspectorMember %s%u", "", index);
        if (script.onInspectItem && currentTable) script.onInspectItem(currentTable);
        *name = const_cast<char*>(script.memberName);
        *type = const_cast<char*>("int");
        *value = const_cast<char*>("5");
        *addr = script.memberAddr;
        *flags = 3;
        return script.memberRc;
    }
    int getInspectorProperty(void*, unsigned, char**, char**, char**, unsigned*) override { return 0; }
    int getInspectorMethod(void*, unsigned, char**, char**, char**, EvAddr*, unsigned*) override { return 0; }
    unsigned InspectFlags(void*) override { return script.inspFlags; }
    unsigned InspectKind(void*) override {
        script.add("InspectKind");
        return 0;
    }
    int InspectMemberCount(void*) override {
        script.add("InspectMemberCount");
        return script.memberCount;
    }
    int InspectPropertyCount(void*) override { return 0; }
    int InspectMethodCount(void*) override { return 0; }
    const char* InspectTitleLine(void*) override { return ""; }
    const char* InspectTypeName(void*) override { return ""; }
    const char* InspectAddress(void*) override { return ""; }
    const char* InspectValue(void*) override { return ""; }
    const char* InspectOriginalString(void*) override { return ""; }
    int InspectSetRange(void*, int, int) override { return 0; }
    int InspectRangeIndex(void*) override { return script.rangeIndex; }
    CodePos InspectObjectSourcePos(void*) override { return CodePos{0, 0, 0}; }
    unsigned InspectDisplayFlags(void*, unsigned) override { return 0; }
    int InspectGetBaseCount(void*) override { return 0; }
    int InspectGetBaseInfo(void*, unsigned, char**, unsigned*, unsigned*, unsigned*, unsigned*, unsigned*,
                           unsigned*) override {
        return 1;
    }
#ifdef FAKE_OSTREL_COMPILER
    // The managed-code build of the compiler: a fixed table of expressions compiled to IL.
    void exprToIl(char* expr, int allowed, int calls, unsigned char* il, int ilSize, unsigned char* sig, int sigSize,
                  char* modPath, int funcTok, int ilOff, int* rc, int* ilLen, int* sigLen, int* canModify,
                  char** suffix) override {
        script.add("exprToIl %s", expr ? expr : "");
        fakeOstrelExprToIl(currentTable, expr, allowed, calls, il, ilSize, sig, sigSize, modPath, funcTok, ilOff, rc,
                           ilLen, sigLen, canModify, suffix);
    }
    void modifyExprToIl(char* expr, char* newVal, unsigned char* il, int ilSize, char* modPath, int funcTok, int ilOff,
                        int* rc, int* ilLen) override {
        script.add("modifyExprToIl %s", expr ? expr : "");
        fakeOstrelModifyExprToIl(currentTable, expr, newVal, il, ilSize, modPath, funcTok, ilOff, rc, ilLen);
    }
#else
    void exprToIl(char*, int, int, unsigned char*, int, unsigned char*, int, char*, int, int, int*, int*, int*, int*,
                  char**) override {}
    void modifyExprToIl(char*, char*, unsigned char*, int, char*, int, int, int*, int*) override {}
#endif
};
}  // namespace

FAKE_EXPORT DbEval32* DBEVAL32_STDCALL DbEval32InitProc(DbEval32ClntOps* ops, unsigned isConstEval) {
    // Slot 0 of a version-5 callback table answers 0: only a version-5 library takes it.
    if (ops && ops->version() == 0) {
        if (!script.v5Version) return nullptr;
        script.add("init v5 %s%u", "", isConstEval);
        script.lastV5Table = ops;
        return reinterpret_cast<DbEval32*>(fakeEvalV5Make());
    }
    script.add("init %s%u", "", isConstEval);
    script.lastInitFlags = isConstEval;
    if (!ops || ((ops->version() - 0x60000u) >= 0x10000u)) return nullptr;
    if (script.initFails) return nullptr;
    currentTable = ops;
#ifdef FAKE_OSTREL_COMPILER
    // Its host never ends the evaluator object: the library keeps its objects until it is unloaded.
    static std::vector<std::unique_ptr<FakeEval>> made;
    made.push_back(std::make_unique<FakeEval>());
    return made.back().get();
#else
    return new FakeEval;
#endif
}

FAKE_EXPORT FakeEvalScript* fakeEvalScript() { return &script; }
