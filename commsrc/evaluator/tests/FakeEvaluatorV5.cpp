// The stand-in library's evaluator in the version-5 layout: every slot logs "old N" with its
// scalar arguments; the enumerations call their callback with fixed items.
#include <cstdarg>
#include <cstdio>

#include "FakeEvalScript.h"
#include "FakeEvalV5.h"

extern "C" FakeEvalScript* fakeEvalScript();

namespace {

using EvAddr = dbeval32::ADDRESS;
using dbeval32::DebugScope;
using dbeval32::ObjInfo;
using dbeval32::symStgClass;

void fakeV5Log(int slot, const char* fmt = nullptr, ...) {
    FakeEvalScript* s = fakeEvalScript();
    if (s->nLog >= 256) return;
    char* line = s->log[s->nLog++];
    int n = std::snprintf(line, sizeof s->log[0], "old %d", slot);
    if (!fmt || n < 0 || size_t(n) + 1 >= sizeof s->log[0]) return;
    line[n++] = ' ';
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line + n, sizeof s->log[0] - size_t(n), fmt, ap);
    va_end(ap);
}

// A version-5 evaluator calls its callbacks with the arguments pushed first to last and the callee
// removing them: on x86, a standard call with the arguments reversed. Elsewhere a plain call.
#if defined(__i386__)
template <typename R, typename... A>
R fakeV5Reversed(void* fn, A... reversed) {
    return reinterpret_cast<R(__attribute__((stdcall))*)(A...)>(fn)(reversed...);
}
int fakeV5Cb(int (*cb)(EvAddr), EvAddr a) { return fakeV5Reversed<int>(reinterpret_cast<void*>(cb), a); }
int fakeV5Cb(int (*cb)(unsigned), unsigned a) { return fakeV5Reversed<int>(reinterpret_cast<void*>(cb), a); }
int fakeV5Cb(int (*cb)(char*, int, int, int), char* a, int b, int c, int d) {
    return fakeV5Reversed<int>(reinterpret_cast<void*>(cb), d, c, b, a);
}
int fakeV5Cb(int (*cb)(char*, EvAddr, unsigned long, unsigned long), char* a, EvAddr b, unsigned long c,
             unsigned long d) {
    return fakeV5Reversed<int>(reinterpret_cast<void*>(cb), d, c, b, a);
}
int fakeV5Cb(int (*cb)(EvAddr, int), EvAddr a, int b) { return fakeV5Reversed<int>(reinterpret_cast<void*>(cb), b, a); }
int fakeV5Cb(int (*cb)(CodePos, EvAddr), CodePos a, EvAddr b) {
    return fakeV5Reversed<int>(reinterpret_cast<void*>(cb), b, a);
}
int fakeV5Cb(int (*cb)(DebugScope*, void*), DebugScope* a, void* b) {
    return fakeV5Reversed<int>(reinterpret_cast<void*>(cb), b, a);
}
int fakeV5Cb(int (*cb)(char*, char*, char*, EvAddr, symStgClass, int, void*), char* a, char* b, char* c, EvAddr d,
             symStgClass e, int f, void* g) {
    return fakeV5Reversed<int>(reinterpret_cast<void*>(cb), g, f, e, d, c, b, a);
}
#else
template <typename F, typename... A>
int fakeV5Cb(F* cb, A... args) {
    return cb(args...);
}
#endif

class FakeEvalV5 final : public dbeval32::DbEval32V5 {
public:
    void reserved0() override {}
    void reserved1() override {}
    void reserved2() override {}
    void reserved53() override {}
    void setCallBacks(dbeval32::DbEval32V5ClntOps* ops) override {
        fakeV5Log(3);
        fakeEvalScript()->lastV5Table = ops;
    }
    unsigned version() override {
        fakeV5Log(4);
        return fakeEvalScript()->v5Version;
    }
    void setOption(dbeval32::EvaluatorOption* opt) override { fakeV5Log(5); }
    void getOption(dbeval32::EvaluatorOption* opt) override { fakeV5Log(6); }
    void destruct() override {
        fakeV5Log(7);
        delete this;
    }
    void resetEvalInit() override { fakeV5Log(8); }
    void startProcess() override { fakeV5Log(9); }
    void terminateProcess() override { fakeV5Log(10); }
    int addSymTab(const char* modulePath, unsigned sectionCount, ObjInfo**, EvAddr*, EvAddr imageBase, void*, int*,
                  EvAddr, int a, unsigned long b) override {
        fakeV5Log(11, "%s %u %u %d %lu", modulePath, sectionCount, unsigned(imageBase), a, b);
        return int(11);
    }
    void delSymTab(int stab, int flag) override { fakeV5Log(12, "%d %d", stab, flag); }
    int findLineCode(CodePos pos, EvAddr*) override {
        fakeV5Log(13, "%u %u %u", pos.file_index, pos.line_no, pos.symtab_no);
        return int(13);
    }
    int findLineCodes(CodePos pos, int (*cb)(EvAddr)) override {
        fakeV5Log(14, "%u", pos.line_no);
        return fakeV5Cb(cb, 0x401000u) + fakeV5Cb(cb, 0x401010u);
    }
    int getSrcLines(CodePos pos, int (*cb)(unsigned)) override {
        fakeV5Log(15, "%u", pos.line_no);
        return fakeV5Cb(cb, pos.line_no + 1);
    }
    CodePos findSourceLine(EvAddr addr, EvAddr*, int*) override {
        fakeV5Log(16, "%u", unsigned(addr));
        return CodePos{1, 2, 3};
    }
    int getFileCnt(int stab) override {
        fakeV5Log(17, "%d", stab);
        return fakeEvalScript()->v5FileCnt;
    }
    const char* getFileName(int stab, uint16_t index) override {
        fakeV5Log(18, "%d %u", stab, unsigned(index));
        return "f";
    }
    void setFileName(int stab, uint16_t index, char* name) override {
        fakeV5Log(19, "%d %u %s", stab, unsigned(index), name);
    }
    int getCompUnitCnt(int stab) override {
        fakeV5Log(20, "%d", stab);
        return int(20);
    }
    int getCompUnitNames(int stab, int flag, int (*cb)(char*, int, int, int)) override {
        fakeV5Log(21, "%d %d", stab, flag);
        return fakeV5Cb(cb, const_cast<char*>("unit"), 1, 2, 3);
    }
    int getFuncEntryPoints(int stab, int (*cb)(char*, EvAddr, unsigned long, unsigned long)) override {
        fakeV5Log(22, "%d", stab);
        return fakeV5Cb(cb, const_cast<char*>("fn"), 0x401000u, 16, 2);
    }
    int getCodeRanges(int stab, int (*cb)(EvAddr, int)) override {
        fakeV5Log(23, "%d", stab);
        return fakeV5Cb(cb, 0x401000u, 32);
    }
    int getCodePosRanges(EvAddr addr, int n, int (*cb)(CodePos, EvAddr)) override {
        fakeV5Log(24, "%u %d", unsigned(addr), n);
        return fakeV5Cb(cb, CodePos{4, 5, 6}, 0x401020u);
    }
    int getNearestSymName(EvAddr addr, char*, int len) override {
        fakeV5Log(25, "%u %d", unsigned(addr), len);
        return int(25);
    }
    EvAddr findStaticSymAddress(int a, char* name) override {
        fakeV5Log(26, "%d %s", a, name);
        return EvAddr(26);
    }
    EvAddr getFunctionAddress(EvAddr a) override {
        fakeV5Log(27, "%u", unsigned(a));
        return EvAddr(27);
    }
    int evaluate(char* expStr, char*, unsigned resultStrSize, int*, int sideEffects, CodePos cp, void*, EvAddr*, int*,
                 char*, unsigned typeStrSize) override {
        fakeV5Log(28, "%s %u %d %u %u", expStr, resultStrSize, sideEffects, cp.line_no, typeStrSize);
        return int(28);
    }
    int modify(char* valueStr, char*, unsigned size) override {
        fakeV5Log(29, "%s %u", valueStr, size);
        return int(29);
    }
    int evalCondition(char* expStr, char*, unsigned size) override {
        fakeV5Log(30, "%s %u", expStr, size);
        return int(30);
    }
    unsigned getCallCount() override {
        fakeV5Log(31);
        return unsigned(31);
    }
    int getCallHeader(unsigned idx, char*, unsigned size, EvAddr*, int qualify) override {
        fakeV5Log(32, "%u %u %d", idx, size, qualify);
        return int(32);
    }
    CodePos getCallPos(unsigned idx, CodePos*, CodePos*, int*) override {
        fakeV5Log(33, "%u", idx);
        return CodePos{7, 8, 9};
    }
    void newBlock(void**, unsigned size) override { fakeV5Log(34, "%u", size); }
    void disposeBlock(void**) override { fakeV5Log(35); }
    int inspect(char* expr, void*, CodePos pos, int frame) override {
        fakeV5Log(36, "%s %u %d", expr, pos.line_no, frame);
        return int(36);
    }
    int inspectLocals(void*, CodePos pos, int frame) override {
        fakeV5Log(37, "%u %d", pos.line_no, frame);
        return int(37);
    }
    int refreshInspector(void*) override {
        fakeV5Log(38);
        return int(38);
    }
    void deleteInspector(void*) override { fakeV5Log(39); }
    int verifyInspect(void*) override {
        fakeV5Log(40);
        return int(40);
    }
    int subInspect(void*, void*, int sel, unsigned index) override {
        fakeV5Log(41, "%d %u", sel, index);
        return int(41);
    }
    int changeInspectValue(void*, unsigned index, char* value) override {
        fakeV5Log(42, "%u %s", index, value);
        return int(42);
    }
    int changePropertyValue(void*, unsigned index, char* value) override {
        fakeV5Log(43, "%u %s", index, value);
        return int(43);
    }
    const char* inspectErrStr(void*) override {
        fakeV5Log(44);
        return "";
    }
    int getInspectorMember(void*, unsigned index, char**, char**, char**, EvAddr*, unsigned*) override {
        fakeV5Log(45, "%u", index);
        return int(45);
    }
    int getInspectorProperty(void*, unsigned index, char**, char**, char**, unsigned*) override {
        fakeV5Log(46, "%u", index);
        return int(46);
    }
    int getInspectorMethod(void*, unsigned index, char**, char**, char**, EvAddr*, unsigned*) override {
        fakeV5Log(47, "%u", index);
        return int(47);
    }
    int getScopes(CodePos cp, int a, int b, void* d, int (*cb)(DebugScope*, void*)) override {
        fakeV5Log(48, "%u %d %d", cp.line_no, a, b);
        return fakeV5Cb(cb, nullptr, d);
    }
    int getVariableInfo(DebugScope*, int a, int b, int c, void* d,
                        int (*cb)(char*, char*, char*, EvAddr, symStgClass, int, void*)) override {
        fakeV5Log(49, "%d %d %d", a, b, c);
        return fakeV5Cb(cb, const_cast<char*>("v"), const_cast<char*>("int"), const_cast<char*>("1"), 0x1000u,
                        symStgClass(2), 4, d);
    }
    int getLinkName(EvAddr addr, char*, int size) override {
        fakeV5Log(50, "%u %d", unsigned(addr), size);
        return int(50);
    }
    int setEvaluatorContext() override {
        fakeV5Log(51);
        return int(51);
    }
    void* evaluatorContext() override {
        fakeV5Log(52);
        return nullptr;
    }
    unsigned InspectFlags(void*) override {
        fakeV5Log(54);
        return unsigned(54);
    }
    unsigned InspectKind(void*) override {
        fakeV5Log(55);
        return unsigned(55);
    }
    int InspectMemberCount(void*) override {
        fakeV5Log(56);
        return int(56);
    }
    int InspectPropertyCount(void*) override {
        fakeV5Log(57);
        return int(57);
    }
    int InspectMethodCount(void*) override {
        fakeV5Log(58);
        return int(58);
    }
    const char* InspectTitleLine(void*) override {
        fakeV5Log(59);
        return "";
    }
    const char* InspectTypeName(void*) override {
        fakeV5Log(60);
        return "";
    }
    const char* InspectAddress(void*) override {
        fakeV5Log(61);
        return "";
    }
    const char* InspectValue(void*) override {
        fakeV5Log(62);
        return "";
    }
    const char* InspectOriginalString(void*) override {
        fakeV5Log(63);
        return "";
    }
    int InspectSetRange(void*, int start, int count) override {
        fakeV5Log(64, "%d %d", start, count);
        return int(64);
    }
    int InspectRangeIndex(void*) override {
        fakeV5Log(65);
        return int(65);
    }
    CodePos InspectObjectSourcePos(void*) override {
        fakeV5Log(66);
        return CodePos{10, 11, 12};
    }
    unsigned InspectDisplayFlags(void*, unsigned options) override {
        fakeV5Log(67, "%u", options);
        return unsigned(67);
    }
    int getFileIndex(int stab, char* name) override {
        fakeV5Log(68, "%d %s", stab, name);
        return int(68);
    }
    int isClassDerived(char* p, char* c) override {
        fakeV5Log(69, "%s %s", p, c);
        return int(69);
    }
};

}  // namespace

dbeval32::DbEval32V5* fakeEvalV5Make() { return new FakeEvalV5; }
