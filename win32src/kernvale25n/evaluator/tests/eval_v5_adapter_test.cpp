// A version-5 evaluator library behind the adapter: which answers the host binds through it, every
// operation reaching its old slot with its arguments, the cuts and the answers the adapter gives
// itself, the enumerations' callbacks, and the version-5 callback table over the kernel's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "EvalV5.h"
#include "NatEvalFixtures.h"

namespace {

using V5Calls = std::vector<std::string>;
using dbeval32::DbEval32;

TEST_F(NatEvalHostTest, VersionFiveLibrariesAreBoundThroughTheAdapter) {
    struct Case {
        unsigned v5Version;
        bool adapted;
        V5Calls calls;
    } cases[] = {
        {0, false, {"init 0", "version"}},
        {0x50000, true, {"init v5 0", "old 4"}},
        {0x50002, true, {"init v5 0", "old 4"}},
        {0x50003, false, {"init v5 0", "old 4", "old 7", "init 0", "version"}},
        {0x40002, false, {"init v5 0", "old 4", "old 7", "init 0", "version"}},
    };
    for (const Case& c : cases) {
        fakeScript().v5Version = c.v5Version;
        auto* e = new kvn::NatEval32(DbkEval_OSTREL, *proc);
        EXPECT_EQ(e->load(), 0u) << std::hex << c.v5Version;
        EXPECT_EQ(fakeCalls(), c.calls) << std::hex << c.v5Version;
        DbEval32* bound = e->compEval(nullptr);
        EXPECT_EQ(dynamic_cast<kvn::EvalV5*>(bound) != nullptr, c.adapted) << std::hex << c.v5Version;
        EXPECT_EQ(bound->version(), 0x60000u);
        if (c.adapted) {
            EXPECT_EQ(fakeScript().lastV5Table, static_cast<void*>(e->clntOps))
                << "the old evaluator is given the version-5 table";
        }
        e->DbkRelease();
        if (c.adapted) {
            EXPECT_EQ(fakeCalls().back(), "old 7") << "destruct reaches the old evaluator";
        }
        fakeCalls();
    }
}

TEST_F(NatEvalHostTest, EveryAdapterSlotReachesItsOldSlot) {
    fakeScript().v5Version = 0x50001;
    fakeScript().v5FileCnt = 70000;
    kvn::NatEval32* e = boundHost();
    DbEval32* ev = e->compEval(nullptr);
    fakeCalls();
    char buf[64] = "";
    char a_c[] = "a.c", x[] = "x", p[] = "P", c[] = "C", seven[] = "7", v[] = "v";
    dbeval32::ADDRESS addr = 0;
    int n = 0;
    void* blk = nullptr;
    const CodePos cp{1, 20, 3};
    dbeval32::EvaluatorOption opt{};
    struct Case {
        const char* call;
        std::function<void()> run;
        const char* logged;
    } cases[] = {
        {"setOption", [&] { ev->setOption(&opt); }, "old 5"},
        {"getOption", [&] { ev->getOption(&opt); }, "old 6"},
        {"resetEvalInit", [&] { ev->resetEvalInit(); }, "old 8"},
        {"startProcess", [&] { ev->startProcess(); }, "old 9"},
        {"terminateProcess", [&] { ev->terminateProcess(); }, "old 10"},
        {"addSymTab", [&] { ev->addSymTab("m.dll", 2, nullptr, &addr, 0x400000, nullptr, &n, 0, 5, 77); },
         "old 11 m.dll 2 4194304 5 77"},
        {"delSymTab", [&] { ev->delSymTab(3, 1); }, "old 12 3 1"},
        {"findLineCode", [&] { ev->findLineCode(cp, &addr); }, "old 13 1 20 3"},
        {"findSourceLine", [&] { ev->findSourceLine(0x401000, &addr, &n); }, "old 16 4198400"},
        {"getFileCnt", [&] { EXPECT_EQ(ev->getFileCnt(3), 4464) << "cut to 16 bits"; }, "old 17 3"},
        {"getFileName", [&] { ev->getFileName(3, 0x10005); }, "old 18 3 5"},
        {"setFileName", [&] { ev->setFileName(3, 0x10005, a_c); }, "old 19 3 5 a.c"},
        {"getFileIndex", [&] { ev->getFileIndex(3, a_c); }, "old 68 3 a.c"},
        {"getCompUnitCnt", [&] { ev->getCompUnitCnt(3); }, "old 20 3"},
        {"getNearestSymName", [&] { ev->getNearestSymName(0x401000, buf, 16); }, "old 25 4198400 16"},
        {"findStaticSymAddress", [&] { ev->findStaticSymAddress(1, x); }, "old 26 1 x"},
        {"getFunctionAddress", [&] { ev->getFunctionAddress(0x401000); }, "old 27 4198400"},
        {"getLinkName", [&] { ev->getLinkName(0x401000, buf, 16); }, "old 50 4198400 16"},
        {"setEvaluatorContext", [&] { ev->setEvaluatorContext(); }, "old 51"},
        {"evaluatorContext", [&] { ev->evaluatorContext(); }, "old 52"},
        {"isClassDerived", [&] { ev->isClassDerived(p, c); }, "old 69 P C"},
        {"evaluate", [&] { ev->evaluate(x, buf, 32, &n, 1, cp, nullptr, &addr, &n, buf, 16); }, "old 28 x 32 1 20 16"},
        {"modify", [&] { ev->modify(seven, buf, 32); }, "old 29 7 32"},
        {"evalCondition", [&] { ev->evalCondition(x, buf, 32); }, "old 30 x 32"},
        {"getCallCount", [&] { ev->getCallCount(); }, "old 31"},
        {"getCallHeader", [&] { ev->getCallHeader(2, buf, 16, &addr, 1); }, "old 32 2 16 1"},
        {"getCallPos", [&] { ev->getCallPos(2, nullptr, nullptr, &n); }, "old 33 2"},
        {"newBlock", [&] { ev->newBlock(&blk, 8); }, "old 34 8"},
        {"disposeBlock", [&] { ev->disposeBlock(&blk); }, "old 35"},
        {"inspect", [&] { ev->inspect(x, nullptr, cp, 2); }, "old 36 x 20 2"},
        {"inspectLocals", [&] { ev->inspectLocals(nullptr, cp, 2); }, "old 37 20 2"},
        {"refreshInspector", [&] { ev->refreshInspector(nullptr); }, "old 38"},
        {"deleteInspector", [&] { ev->deleteInspector(nullptr); }, "old 39"},
        {"verifyInspect", [&] { ev->verifyInspect(nullptr); }, "old 40"},
        {"subInspect", [&] { ev->subInspect(nullptr, nullptr, 3, 4); }, "old 41 3 4"},
        {"changeInspectValue", [&] { ev->changeInspectValue(nullptr, 4, v); }, "old 42 4 v"},
        {"changePropertyValue", [&] { ev->changePropertyValue(nullptr, 4, v); }, "old 43 4 v"},
        {"inspectErrStr", [&] { ev->inspectErrStr(nullptr); }, "old 44"},
        {"getInspectorMember", [&] { ev->getInspectorMember(nullptr, 4, nullptr, nullptr, nullptr, &addr, nullptr); },
         "old 45 4"},
        {"getInspectorProperty", [&] { ev->getInspectorProperty(nullptr, 4, nullptr, nullptr, nullptr, nullptr); },
         "old 46 4"},
        {"getInspectorMethod", [&] { ev->getInspectorMethod(nullptr, 4, nullptr, nullptr, nullptr, &addr, nullptr); },
         "old 47 4"},
        {"InspectFlags", [&] { ev->InspectFlags(nullptr); }, "old 54"},
        {"InspectKind", [&] { ev->InspectKind(nullptr); }, "old 55"},
        {"InspectMemberCount", [&] { ev->InspectMemberCount(nullptr); }, "old 56"},
        {"InspectPropertyCount", [&] { ev->InspectPropertyCount(nullptr); }, "old 57"},
        {"InspectMethodCount", [&] { ev->InspectMethodCount(nullptr); }, "old 58"},
        {"InspectTitleLine", [&] { ev->InspectTitleLine(nullptr); }, "old 59"},
        {"InspectTypeName", [&] { ev->InspectTypeName(nullptr); }, "old 60"},
        {"InspectAddress", [&] { ev->InspectAddress(nullptr); }, "old 61"},
        {"InspectValue", [&] { ev->InspectValue(nullptr); }, "old 62"},
        {"InspectOriginalString", [&] { ev->InspectOriginalString(nullptr); }, "old 63"},
        {"InspectSetRange", [&] { ev->InspectSetRange(nullptr, 1, 2); }, "old 64 1 2"},
        {"InspectRangeIndex", [&] { ev->InspectRangeIndex(nullptr); }, "old 65"},
        {"InspectObjectSourcePos", [&] { ev->InspectObjectSourcePos(nullptr); }, "old 66"},
        {"InspectDisplayFlags", [&] { ev->InspectDisplayFlags(nullptr, 7); }, "old 67 7"},
    };
    for (const Case& k : cases) {
        k.run();
        EXPECT_EQ(fakeCalls(), V5Calls{k.logged}) << k.call;
    }
    // The records the old evaluator returns come back whole.
    const struct {
        const char* call;
        CodePos got, want;
    } records[] = {
        {"findSourceLine", ev->findSourceLine(0, &addr, &n), {1, 2, 3}},
        {"getCallPos", ev->getCallPos(0, nullptr, nullptr, &n), {7, 8, 9}},
        {"InspectObjectSourcePos", ev->InspectObjectSourcePos(nullptr), {10, 11, 12}},
    };
    for (const auto& r : records) {
        EXPECT_EQ(r.got.file_index, r.want.file_index) << r.call;
        EXPECT_EQ(r.got.line_no, r.want.line_no) << r.call;
        EXPECT_EQ(r.got.symtab_no, r.want.symtab_no) << r.call;
    }
    fakeCalls();
    // What the adapter answers itself, without asking the old evaluator.
    char callersPath[] = "caller";
    char* path = callersPath;
    ev->symTabPath(3, &path);
    EXPECT_EQ(path, callersPath);
    EXPECT_EQ(ev->InspectGetBaseCount(nullptr), 0);
    EXPECT_EQ(ev->version(), 0x60000u);
    EXPECT_EQ(fakeCalls(), V5Calls{});
    e->DbkRelease();
}

// What each enumeration's callback received, in the kernel's declared order.
std::string v5Seen;
void v5Saw(const std::string& s) { v5Seen += (v5Seen.empty() ? "" : "; ") + s; }
int v5LineCode(dbeval32::ADDRESS a) {
    v5Saw(std::to_string(a));
    return 1;
}
int v5SrcLine(unsigned l) {
    v5Saw(std::to_string(l));
    return 1;
}
int v5Unit(char* n, int a, int b, int c) {
    v5Saw(std::string(n) + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    return 5;
}
int v5Func(char* n, dbeval32::ADDRESS a, unsigned long s, unsigned long i) {
    v5Saw(std::string(n) + " " + std::to_string(a) + " " + std::to_string(s) + " " + std::to_string(i));
    return 6;
}
int v5Range(dbeval32::ADDRESS a, int n) {
    v5Saw(std::to_string(a) + " " + std::to_string(n));
    return 7;
}
int v5PosRange(CodePos cp, dbeval32::ADDRESS a) {
    v5Saw(std::to_string(cp.file_index) + " " + std::to_string(cp.line_no) + " " + std::to_string(cp.symtab_no) + " " +
          std::to_string(a));
    return 8;
}
int v5Scope(dbeval32::DebugScope* s, void* d) {
    v5Saw(std::string(s ? "scope" : "none") + " " + static_cast<const char*>(d));
    return 9;
}
int v5Var(char* n, char* t, char* val, dbeval32::ADDRESS a, dbeval32::symStgClass c, int sz, void* d) {
    v5Saw(std::string(n) + " " + t + " " + val + " " + std::to_string(a) + " " + std::to_string(int(c)) + " " +
          std::to_string(sz) + " " + static_cast<const char*>(d));
    return 10;
}

TEST_F(NatEvalHostTest, EnumerationsCallTheKernelsCallbacksInDeclaredOrder) {
    fakeScript().v5Version = 0x50002;
    kvn::NatEval32* e = boundHost();
    DbEval32* ev = e->compEval(nullptr);
    fakeCalls();
    char datum[] = "datum";
    const CodePos cp{1, 20, 3};
    struct Case {
        const char* call;
        std::function<int()> run;
        int result;
        const char* seen;
    } cases[] = {
        {"findLineCodes", [&] { return ev->findLineCodes(cp, v5LineCode); }, 2, "4198400; 4198416"},
        {"getSrcLines", [&] { return ev->getSrcLines(cp, v5SrcLine); }, 1, "21"},
        {"getCompUnitNames", [&] { return ev->getCompUnitNames(3, 0, v5Unit); }, 5, "unit 1 2 3"},
        {"getFuncEntryPoints", [&] { return ev->getFuncEntryPoints(3, v5Func); }, 6, "fn 4198400 16 2"},
        {"getCodeRanges", [&] { return ev->getCodeRanges(3, v5Range); }, 7, "4198400 32"},
        {"getCodePosRanges", [&] { return ev->getCodePosRanges(0x401000, 1, v5PosRange); }, 8, "4 5 6 4198432"},
        {"getScopes", [&] { return ev->getScopes(cp, 0, 0, datum, v5Scope); }, 9, "none datum"},
        {"getVariableInfo", [&] { return ev->getVariableInfo(nullptr, 0, 0, 0, datum, v5Var); }, 10,
         "v int 1 4096 2 4 datum"},
    };
    for (const Case& c : cases) {
        v5Seen.clear();
        EXPECT_EQ(c.run(), c.result) << c.call;
        EXPECT_EQ(v5Seen, c.seen) << c.call;
        EXPECT_EQ(kvn::EvalV5::current(), ev) << c.call << ": the running enumeration's adapter is current";
    }
    e->DbkRelease();
    EXPECT_EQ(kvn::EvalV5::current(), nullptr) << "a destroyed adapter is no longer current";
}

// The kernel's callbacks, each call recorded by name and arguments.
class V5KernelOps final : public dbeval32::DbEval32ClntOps {
public:
    using ADDRESS = dbeval32::ADDRESS;
    unsigned version() override { return 0x60000; }
    void getRegisters(dbeval32::REGISTERS* r) override {
        log("getRegisters");
        std::memset(r, 0x5A, sizeof *r);
    }
    void setRegisters(dbeval32::REGISTERS*) override { log("setRegisters"); }
    int setCurrentThread(int t) override { return log("setCurrentThread " + std::to_string(t)), 31; }
    unsigned setDebugMem(ADDRESS a, void*, unsigned n) override {
        return log("setDebugMem " + std::to_string(a) + " " + std::to_string(n)), 32;
    }
    unsigned getDebugMem(ADDRESS a, void*, unsigned n) override {
        return log("getDebugMem " + std::to_string(a) + " " + std::to_string(n)), 33;
    }
    ADDRESS startFuncCall() override { return log("startFuncCall"), 34; }
    void doneFuncCall() override { log("doneFuncCall"); }
    int callFunction(ADDRESS a) override { return log("callFunction " + std::to_string(a)), 35; }
    void terminateEval() override { log("terminateEval"); }
    ADDRESS reserveStackSpace(unsigned n) override { return log("reserveStackSpace " + std::to_string(n)), 36; }
    void releaseStackSpace(ADDRESS a) override { log("releaseStackSpace " + std::to_string(a)); }
    int getEvalThreadID() override { return log("getEvalThreadID"), 37; }
    dbeval32::exceptRecordPtr getExceptionRecord() override { return log("getExceptionRecord"), nullptr; }
    void dbkODS(char* t) override { log(std::string("dbkODS ") + t); }
    unsigned getNamedExports(dbeval32::STabIndx t) override { return log("getNamedExports " + std::to_string(t)), 38; }
    ADDRESS getNamedExportItem(dbeval32::STabIndx t, unsigned i, const char**) override {
        return log("getNamedExportItem " + std::to_string(t) + " " + std::to_string(i)), 39;
    }
    ADDRESS getExportAddress(dbeval32::STabIndx t, const char* n, expCmpFunc) override {
        return log("getExportAddress " + std::to_string(t) + " " + n), 40;
    }
    const char* getExportName(dbeval32::STabIndx t, ADDRESS a) override {
        return log("getExportName " + std::to_string(t) + " " + std::to_string(a)), "exp";
    }
    ADDRESS lookupSymbolAddress(dbeval32::STabIndx, const char*, dbeval32::STabIndx*) override { return 0; }
    void mkStringLit(char*, int, unsigned*) override {}
    void mkTypeRef(char*, char*, char*, unsigned*) override {}
    void mkMemberRef(char*, char*, char*, char*, unsigned char*, int, unsigned*) override {}
    void notifyTempVarSig(int, unsigned char*, int) override {}
    std::vector<std::string> calls;

private:
    void log(const std::string& s) { calls.push_back(s); }
};

TEST(EvalV5ClntOps, TheVersionFiveTableOverTheKernelsCallbacks) {
    V5KernelOps kernel;
    auto* ops = new kvn::EvalV5ClntOps(kernel);
    dbeval32::DbEval32V5ClntOps& t = *ops;
    EXPECT_EQ(t.reserved0(), 0);
    t.reserved1();
    t.reserved2();
    EXPECT_EQ(t.version(), 0x50002u);
    EXPECT_EQ(kernel.calls, V5Calls{}) << "slots 0 to 3 answer themselves";

    dbeval32::REGISTERS* copy = t.getRegisters();
    ASSERT_NE(copy, nullptr);
    static_assert(sizeof *copy == 176);
    const auto* bytes = reinterpret_cast<const unsigned char*>(copy);
    EXPECT_EQ(std::count(bytes, bytes + 176, 0x5A), 176) << "the kernel's registers, all 176 bytes";
    EXPECT_EQ(t.getRegisters(), copy) << "one kernel-wide copy";
    kernel.calls.clear();

    dbeval32::REGISTERS regs{};
    char text[] = "hello";
    unsigned char mem[4];
    struct Case {
        std::function<long long()> run;
        long long result;
        const char* kernelCall;
    } cases[] = {
        {[&] { return t.getRegistersInto(&regs), 0LL; }, 0, "getRegisters"},
        {[&] { return t.setRegisters(&regs), 0LL; }, 0, "setRegisters"},
        {[&] { return (long long)t.setCurrentThread(4); }, 31, "setCurrentThread 4"},
        {[&] { return (long long)t.setDebugMem(0x1000, mem, 4); }, 32, "setDebugMem 4096 4"},
        {[&] { return (long long)t.getDebugMem(0x1000, mem, 4); }, 33, "getDebugMem 4096 4"},
        {[&] { return (long long)t.startFuncCall(); }, 34, "startFuncCall"},
        {[&] { return t.doneFuncCall(), 0LL; }, 0, "doneFuncCall"},
        {[&] { return (long long)t.callFunction(0x2000); }, 35, "callFunction 8192"},
        {[&] { return t.terminateEval(), 0LL; }, 0, "terminateEval"},
        {[&] { return (long long)t.reserveStackSpace(16); }, 36, "reserveStackSpace 16"},
        {[&] { return t.releaseStackSpace(0x3000), 0LL; }, 0, "releaseStackSpace 12288"},
        {[&] { return (long long)t.getEvalThreadID(); }, 37, "getEvalThreadID"},
        {[&] { return t.getExceptionRecord() ? 1LL : 0LL; }, 0, "getExceptionRecord"},
        {[&] { return t.dbkODS(text), 0LL; }, 0, "dbkODS hello"},
        {[&] { return (long long)t.getNamedExports(2); }, 38, "getNamedExports 2"},
        {[&] { return (long long)t.getNamedExportItem(2, 3, nullptr); }, 39, "getNamedExportItem 2 3"},
        {[&] { return (long long)t.getExportAddress(2, "f", nullptr); }, 40, "getExportAddress 2 f"},
        {[&] { return (long long)std::strlen(t.getExportName(2, 0x4000)); }, 3, "getExportName 2 16384"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.result) << c.kernelCall;
        EXPECT_EQ(kernel.calls, V5Calls{c.kernelCall});
        kernel.calls.clear();
    }
    delete ops;
}

}  // namespace
