// FUNC_INFO served in process over the stand-in runtime and the fake program: a method's
// signature and code, its IL-to-native map, its arguments by slot and its locals, named by the
// symbols' scopes or else as the compiler's temporaries.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "CoreUnderTest.h"
#include "ReplyBlocks.h"
#include "ILDis.h"
#include "ImportMetaNames.h"
#include "StringPool.h"

namespace {

class FuncInfo : public CoreWithDebuggee {
protected:
    WMCFuncReply& funcInfo(PCSModule* m, uint32_t tok) {
        CmdWords cmd(PCS_FUNC_INFO, 7, {uint32_t(m ? m->modId : 99), tok});
        reply = srv.send(cmd);
        EXPECT_TRUE(reply);
        EXPECT_EQ(reply ? reply->rc.hr() : 1u, 0u);
        if (!reply) reply = std::make_unique<WMCFuncReply>();
        return static_cast<WMCFuncReply&>(*reply);
    }
    // Calc.exe again, with symbols (documents named by docs) and compiled code for Add.
    PCSModule* withSymbols(const char* docs, const char* methods) {
        auto& rt2 = keep<StandInRuntime>(std::string(R"({"binder": "new", "processes": [{"id": 1,
            "domains": [{"id": 1, "name": "Calc.exe"}],
            "modules": [{"name": "C:\\app\\Calc.exe", "file": "Calc.exe", "base": 7340032,
                "code": {"Add": {"native": [85, 139, 236, 195], "map": [[0, 0, 3], [7, 3, 4]]}},
                "symbols": {"file": "C:\\app\\Calc.pdb", "documents": )") +
                                             docs + R"(, "methods": )" + methods + "}}]}]}",
                                         standInDir());
        symbolic = &rt2.module(1, L"C:\\app\\Calc.exe");
        symbolicLog = &rt2.log;
        srv.symBinder = rt2.binder.get();
        srv.binderIsNew = rt2.binderIsNew;
        PCSModule* m = state->addModule(symbolic, 1);
        m->readSyms("");
        m->symsRead = true;
        srv.symBinder = nullptr;
        return m;
    }
    // The number of locals the method's signature declares.
    static int localsInSig(FakeModule& module, const char* method) {
        FakeFunction& f = module.function(module.import.findToken(0x06, method));
        PCCOR_SIGNATURE sig = nullptr;
        ULONG size = 0;
        if (FAILED(module.import.GetSigFromToken(f.localSig, &sig, &size)) || size < 2) return 0;
        return sig[1];
    }
    std::unique_ptr<WMCPCntrlReply> reply;
    FakeModule* symbolic = nullptr;
    FakeLog* symbolicLog = nullptr;
};

TEST_F(FuncInfo, ArgumentsTakeSlotsAfterThisOrFromZeroWhenStatic) {
    FakeModule& libModule = rt.module(4242, L"C:\\app\\Lib.dll");
    auto typeRow = [this](const char* name) { return uint8_t((calcToken(0x02, name) & 0xFFFFFF) << 2); };
    struct Arg {
        uint32_t slot;
        const char* name;
        std::vector<uint8_t> sig;
    };
    struct Case {
        const char* what;
        PCSModule* module;
        mdMethodDef tok;
        std::vector<Arg> args;
    };
    const Case cases[] = {
        {"Add",
         calc,
         calcToken(0x06, "Add"),
         {{0, "this", {0x12, typeRow("Calc.Program")}}, {1, "a", {0x08}}, {2, "b", {0x08}}}},
        {"Sum", calc, calcToken(0x06, "Sum"), {{0, "this", {0x12, typeRow("Calc.Shapes.Point")}}}},
        {"static Twice", lib, libModule.import.findToken(0x06, "Twice"), {{0, "x", {0x08}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WMCFuncReply& r = funcInfo(c.module, c.tok);
        ASSERT_EQ(r.args.size(), c.args.size());
        for (size_t i = 0; i < c.args.size(); ++i) {
            EXPECT_EQ(r.args[i].w[0], c.args[i].slot);
            EXPECT_EQ(replyBlockText(r.args[i].name), c.args[i].name);
            EXPECT_EQ(replyBlockBytes(r.args[i].sig), c.args[i].sig);
            EXPECT_EQ(r.args[i].w[1], uint32_t(c.args[i].sig.size()));
        }
    }
}

// A parameter without a name is left out; the next keeps its own slot.
TEST_F(FuncInfo, ANamelessParameterIsLeftOut) {
    mdMethodDef add = calcToken(0x06, "Add");
    HCORENUM e = nullptr;
    mdToken params[2] = {};
    ULONG got = 0;
    calcModule.import.EnumParams(&e, add, params, 2, &got);
    calcModule.import.CloseEnum(e);
    ASSERT_EQ(got, 2u);
    calcModule.import.namelessParams.push_back(params[0]);
    WMCFuncReply& r = funcInfo(calc, add);
    ASSERT_EQ(r.args.size(), 2u);
    EXPECT_EQ(replyBlockText(r.args[0].name), "this");
    EXPECT_EQ(replyBlockText(r.args[1].name), "b");
    EXPECT_EQ(r.args[1].w[0], 2u);
    EXPECT_EQ(replyBlockBytes(r.args[1].sig), std::vector<uint8_t>{0x08});
}

TEST_F(FuncInfo, AnObjectPascalModuleCallsTheInstanceSelf) {
    PCSModule* m = withSymbols(R"(["C:\\src\\Calc.pas"])", "{}");
    ASSERT_EQ(m->language, PCSModule::langPascal);
    WMCFuncReply& r = funcInfo(m, calcToken(0x06, "Add"));
    ASSERT_EQ(r.args.size(), 3u);
    EXPECT_EQ(replyBlockText(r.args[0].name), "self");
    EXPECT_EQ(r.args[0].w[0], 0u);
}

TEST_F(FuncInfo, TheSignatureAndCodeOrMinusOneWithoutThem) {
    PCSModule* m = withSymbols(R"(["C:\\src\\Calc.cs"])", "{}");
    mdMethodDef add = calcToken(0x06, "Add"), main = calcToken(0x06, "Main");
    DWORD attrs = 0;
    PCCOR_SIGNATURE sig = nullptr;
    ULONG sigSize = 0;
    ASSERT_TRUE(SUCCEEDED(
        symbolic->import.GetMethodProps(add, nullptr, nullptr, 0, nullptr, &attrs, &sig, &sigSize, nullptr, nullptr)));

    WMCFuncReply& r = funcInfo(m, add);
    EXPECT_EQ(r.word, attrs);
    EXPECT_EQ(replyBlockBytes(r.sig), std::vector<uint8_t>(sig, sig + sigSize));
    const std::vector<uint8_t>& il = symbolic->function(add).code.il;
    ASSERT_FALSE(il.empty());
    EXPECT_EQ(r.ilSize, int32_t(il.size()));
    EXPECT_EQ(replyBlockBytes(r.il), il);
    EXPECT_EQ(r.nativeSize, 4);
    EXPECT_EQ(replyBlockBytes(r.native), (std::vector<uint8_t>{85, 139, 236, 195}));
    ASSERT_EQ(r.map.size(), 2u);
    EXPECT_EQ(r.map[1].w[0], 7u);
    EXPECT_EQ(r.map[1].w[1], 3u);
    EXPECT_EQ(r.map[1].w[2], 4u);

    // Main is not compiled: no native code, no map.
    WMCFuncReply& notCompiled = funcInfo(m, main);
    EXPECT_EQ(notCompiled.nativeSize, -1);
    EXPECT_TRUE(notCompiled.map.empty());
    EXPECT_GT(notCompiled.ilSize, 0);

    // Code whose bytes cannot be read has none.
    symbolicLog->failing.insert("GetCode");
    WMCFuncReply& unread = funcInfo(m, add);
    EXPECT_EQ(unread.ilSize, -1);
    EXPECT_EQ(unread.nativeSize, -1);
    EXPECT_EQ(unread.word, attrs);
}

TEST_F(FuncInfo, NamedLocalsComeFromTheScopesAndTheRestAreTemporaries) {
    int n = localsInSig(calcModule, "Main");
    ASSERT_GE(n, 3);
    struct Expected {
        const char* name;
        uint32_t start, end, temporary;
    };
    struct Case {
        const char* what;
        const char* symbols;  // Main's symbols; null: the module has none
        std::vector<Expected> firstLocals;
        uint32_t temporaries;
    };
    const Case cases[] = {
        {"no symbols", nullptr, {{"CTemp_0", 0, 0, 1}, {"CTemp_1", 0, 0, 1}, {"CTemp_2", 0, 0, 1}}, uint32_t(n)},
        // A "$" name is the compiler's: its slot shows as a temporary. A local numbered past the
        // signature's count comes from a stale symbol file and is left out.
        {"scopes",
         R"({"Main": {"scope": {"start": 0, "end": 40, "locals": [["p", 0, [18, 8]]],
              "children": [{"start": 4, "end": 20, "locals": [["CS$1$0000", 1, [8]], ["ghost", 99, [8]],
                                                              ["mode", 2, [17, 4]]]}]}}})",
         {{"p", 0, 40, 0}, {"mode", 4, 20, 0}, {"CTemp_1", 0, 0, 1}},
         uint32_t(n - 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PCSModule* m = c.symbols ? withSymbols(R"(["C:\\src\\Calc.cs"])", c.symbols) : calc;
        WMCFuncReply& r = funcInfo(m, calcToken(0x06, "Main"));
        ASSERT_EQ(r.locals.size(), size_t(n));
        EXPECT_EQ(r.localWord, c.temporaries);
        for (size_t i = 0; i < c.firstLocals.size(); ++i) {
            const Expected& e = c.firstLocals[i];
            SCOPED_TRACE(e.name);
            EXPECT_EQ(replyBlockText(r.locals[i].name), e.name);
            EXPECT_EQ(r.locals[i].w[2], e.start);
            EXPECT_EQ(r.locals[i].w[3], e.end);
            EXPECT_EQ(r.locals[i].w[4], e.temporary);
            EXPECT_EQ(r.locals[i].w[1], uint32_t(r.locals[i].sig.size));
            EXPECT_GT(r.locals[i].sig.size, 0);
        }
        // Every slot of the signature once.
        std::vector<int> seen(size_t(n), 0);
        for (auto& l : r.locals) {
            ASSERT_LT(l.w[0], uint32_t(n));
            ++seen[l.w[0]];
            if (l.w[4]) {
                EXPECT_EQ(replyBlockText(l.name), "CTemp_" + std::to_string(l.w[0]));
            }
        }
        EXPECT_EQ(seen, std::vector<int>(size_t(n), 1));
    }
}

// Symbols with lines but without scopes name no local: every slot is a temporary, and the worker
// goes on.
TEST_F(FuncInfo, SymbolsWithoutScopesNameNoLocals) {
    int n = localsInSig(calcModule, "Main");
    ASSERT_GE(n, 1);
    AssertCapture capture;
    PCSModule* m = withSymbols(R"(["C:\\src\\Calc.cs"])", R"({"Main": {"points": [[0, 29, 13, 0]]}})");
    WMCFuncReply& r = funcInfo(m, calcToken(0x06, "Main"));
    ASSERT_EQ(r.locals.size(), size_t(n));
    EXPECT_EQ(r.localWord, uint32_t(n));
    for (auto& l : r.locals) EXPECT_EQ(replyBlockText(l.name), "CTemp_" + std::to_string(l.w[0]));
    EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
}

// The listing the server sends is the disassembler's over the method's IL with the module's names.
TEST_F(FuncInfo, TheListingOfAddIsTheDisassemblersOverItsCode) {
    struct Collect : rellisten::IlDisLines {
        void setCount(uint32_t) override {}
        void addLine(uint32_t offset, const char* text) override { lines.emplace_back(offset, text); }
        std::vector<std::pair<uint32_t, std::string>> lines;
    } expected;
    mdMethodDef add = calcToken(0x06, "Add");
    const std::vector<uint8_t>& il = calcModule.function(add).code.il;
    ASSERT_FALSE(il.empty());
    rellisten::ImportMetaNames names(&calcModule.import);
    StringPool pool;
    rellisten::ILDis(il.data(), uint32_t(il.size()), &names, &expected, pool);
    ASSERT_FALSE(expected.lines.empty());

    CmdWords cmd(PCS_FUNC_ILDIS, 7, {uint32_t(calc->modId), add});
    auto r = srv.send(cmd);
    ASSERT_TRUE(r);
    auto& listing = static_cast<WMCILDisReply&>(*r);
    ASSERT_EQ(listing.lines.size(), expected.lines.size());
    for (size_t i = 0; i < listing.lines.size(); ++i) {
        EXPECT_EQ(listing.lines[i].offset, expected.lines[i].first);
        EXPECT_EQ(std::string(listing.lines[i].text), expected.lines[i].second);
    }
}

TEST_F(FuncInfo, WhatCannotBeFoundAnswersAnEmptyReply) {
    struct Case {
        const char* what;
        PCSModule* module;
        uint32_t tok;
    };
    const Case cases[] = {{"unknown method", calc, 0x06000FFF}, {"unknown module", nullptr, calcToken(0x06, "Add")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WMCFuncReply& r = funcInfo(c.module, c.tok);
        EXPECT_EQ(r.sig.size, 0);
        EXPECT_EQ(r.ilSize, 0);
        EXPECT_TRUE(r.args.empty());
        EXPECT_TRUE(r.locals.empty());
    }
}

// An image that contradicts itself is answered with what it does say, traced, without an
// assertion: a static method with an instance's signature keeps its instance; a locals' token
// whose signature is of another kind describes no locals.
TEST_F(FuncInfo, AnImageThatContradictsItselfIsAnsweredWithoutAnAssertion) {
    mdMethodDef add = calcToken(0x06, "Add"), main = calcToken(0x06, "Main");
    DWORD addAttrs = 0;
    ASSERT_EQ(calcModule.import.GetMethodProps(add, nullptr, nullptr, 0, nullptr, &addAttrs, nullptr, nullptr, nullptr,
                                               nullptr),
              S_OK);
    mdToken mainLocals = calcModule.function(main).localSig;
    size_t addLocals = size_t(localsInSig(calcModule, "Add"));
    int mainLocalCount = localsInSig(calcModule, "Main");
    ASSERT_GT(mainLocalCount, 0);
    struct Case {
        const char* what;
        mdMethodDef tok;
        std::function<void()> contradict;
        std::vector<std::string> args;
        size_t locals;
    };
    const Case cases[] = {
        {"consistent Add", add, [] {}, {"this", "a", "b"}, addLocals},
        {"Add marked static",
         add,
         [&] { calcModule.import.methodAttrsGiven[add] = addAttrs | 0x10; },
         {"this", "a", "b"},
         addLocals},
        {"consistent Main", main, [] {}, {"args"}, size_t(mainLocalCount)},
        {"Main's locals as a field's signature",
         main,
         [&] {
             calcModule.import.sigsGiven[mainLocals] = {0x06, 0x08};
         },
         {"args"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AssertCapture capture;
        calcModule.import.methodAttrsGiven.clear();
        calcModule.import.sigsGiven.clear();
        c.contradict();
        WMCFuncReply& r = funcInfo(calc, c.tok);
        EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
        EXPECT_GT(r.sig.size, 0);
        std::vector<std::string> args;
        for (auto& a : r.args) args.push_back(replyBlockText(a.name));
        EXPECT_EQ(args, c.args);
        EXPECT_EQ(r.locals.size(), c.locals);
    }
    calcModule.import.methodAttrsGiven.clear();
    calcModule.import.sigsGiven.clear();
}

}  // namespace
