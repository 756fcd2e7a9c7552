// MODULE_INFO served in process over the stand-in runtime and the fake program: the classes with
// their namespaces and enclosing classes, the primitive classes the runtime's library names, and
// symbols read at most on the first request.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CoreUnderTest.h"

namespace {

// Sends MODULE_INFO through the in-process server and checks the decoded reply against tokens
// looked up in the fake metadata. A reply is a set of flat tables that refer to each other by
// number: a class record holds its namespace number, its enclosing class's token and the range of
// its methods, and a method record holds its token, a name number and a document index. The first
// request for a module settles whether its symbols are read, so the order of requests matters.
// Tests with symbols give the server a binder before that first request and take it away before
// the fixture is torn down.
class ModuleInfo : public CoreWithDebuggee {
protected:
    // A classTok of 0 sets no filter, so the whole module is listed. The caller owns the reply and
    // has to check it for null before casting it to WMCModuleReply.
    std::unique_ptr<WMCPCntrlReply> moduleInfo(uint32_t dbkPId, PCSModule* m, uint32_t classTok = 0,
                                               bool readSyms = false) {
        CmdModuleInfo cmd(dbkPId);
        cmd.modId = uint32_t(m->modId);
        cmd.classTok = classTok;
        cmd.readSyms = readSyms;
        cmd.symDirs = "";
        return srv.send(cmd);
    }
    // Records carry the name without its namespace, so the search is for "Point" and not
    // "Calc.Shapes.Point"; the first match wins. The result points into the reply and is valid
    // only as long as the reply lives.
    static const WMCClassRec* classNamed(const WMCModuleReply& r, const char* name) {
        for (auto& c : r.classes)
            if (std::string(c.name) == name) return &c;
        return nullptr;
    }
};

TEST_F(ModuleInfo, ClassesCarryTheirNamespaceNumberOrEnclosingClass) {
    auto r = moduleInfo(7, calc);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rc.hr(), 0u);
    auto& info = static_cast<WMCModuleReply&>(*r);
    EXPECT_STREQ(info.name, "C:\\app\\Calc.exe");
    EXPECT_FALSE(info.symsPresent);
    // symsRead is set although no symbols are present: it records that the first request has
    // settled the matter, not that symbols were found.
    EXPECT_TRUE(calc->symsRead);
    // Namespaces in first-seen order, numbered from 1.
    ASSERT_EQ(info.namespaces.size(), 3u);
    EXPECT_STREQ(info.namespaces[0], "Calc");
    EXPECT_STREQ(info.namespaces[1], "Calc.Shapes");
    EXPECT_STREQ(info.namespaces[2], "Tovrandel.Ostrel");
    struct Case {
        const char* name;
        const char* typeName;  // as the metadata names it
        uint32_t ns;
        const char* enclosing;
    };
    // A nested class has namespace number 0 and is placed by its enclosing class's token instead;
    // a top-level class has a namespace number and an enclosing token of 0.
    const Case cases[] = {{"Program", "Calc.Program", 1, nullptr},
                          {"CalcError", "Calc.CalcError", 1, nullptr},
                          {"Point", "Calc.Shapes.Point", 2, nullptr},
                          {"Inner", "Inner", 0, "Calc.Program"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WMCClassRec* rec = classNamed(info, c.name);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->token, calcToken(0x02, c.typeName));
        EXPECT_EQ(rec->w[0], c.ns);
        EXPECT_EQ(rec->w[1], c.enclosing ? calcToken(0x02, c.enclosing) : 0u);
        // Each class's methods follow one another, counted by its record.
        ASSERT_LE(rec->w[2] + rec->w[3], uint32_t(info.methods.size()));
        // w[2] is the index of the class's first method and w[3] their count: with 4 and 3 the
        // class owns methods 4, 5 and 6. The bound checked above keeps each index inside the
        // table.
        for (uint32_t m = rec->w[2]; m < rec->w[2] + rec->w[3]; ++m) {
            mdTypeDef owner = 0;
            // The owner is asked of the metadata itself, so a method filed under the wrong class
            // shows up even when the counts add up.
            ASSERT_TRUE(SUCCEEDED(calcModule.import.GetMethodProps(info.methods[m].w[0], &owner, nullptr, 0, nullptr,
                                                                   nullptr, nullptr, nullptr, nullptr, nullptr)));
            EXPECT_EQ(owner, rec->token);
            // Without symbols no method has a document or lines.
            EXPECT_EQ(info.methods[m].w[2], uint32_t(-1));
            EXPECT_TRUE(info.methods[m].entries.empty());
        }
    }
    const WMCClassRec* program = classNamed(info, "Program");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->w[3], 5u);  // Add, Main, the constructor and Name's getter and setter
    // Method names are numbered from 1 in first-seen order, each once.
    std::vector<std::string> names;
    for (const WMCMethodRec& m : info.methods) {
        // Both bounds must hold before the name is looked up: a number of 0 would wrap around to a
        // huge index, and one past the table's size would read beyond its end.
        ASSERT_GE(m.w[1], 1u);
        ASSERT_LE(m.w[1], uint32_t(info.third.size()));
        // Name numbers start at 1 and the vector at 0, so number 1 is third[0].
        names.push_back(info.third[m.w[1] - 1]);
        if (names.back() == "Add") {
            EXPECT_EQ(m.w[0], calcToken(0x06, "Add"));
        }
    }
    // Seven methods share the name .ctor, yet the name table holds it once: the records repeat the
    // number, not the string.
    EXPECT_EQ(std::count(names.begin(), names.end(), ".ctor"), 7);
    EXPECT_EQ(std::count(info.third.begin(), info.third.end(), std::string(".ctor")), 1);
    EXPECT_EQ(info.words[0], 0u);  // no global methods
    // The module's global type is not a class.
    EXPECT_EQ(classNamed(info, "<Module>"), nullptr);
    // An enumeration the server opens on the metadata has to be closed again before the reply is
    // done; one left open would keep this count above 0.
    EXPECT_EQ(calcModule.import.openEnums, 0);
    EXPECT_EQ(calcModule.import.largestBatch, 100u);
}

TEST_F(ModuleInfo, AFilterListsOnlyItsClassAndAnUnmatchedOneNone) {
    struct Case {
        uint32_t filter;
        const char* only;
    };
    // The second filter has the form of a class token (table 0x02) but matches no class; the reply
    // is then an empty list.
    const Case cases[] = {{calcToken(0x02, "Calc.Shapes.Point"), "Point"}, {0x02000FFF, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        auto r = moduleInfo(7, calc, c.filter);
        ASSERT_TRUE(r);
        auto& info = static_cast<WMCModuleReply&>(*r);
        ASSERT_EQ(info.classes.size(), c.only ? 1u : 0u);
        if (c.only) {
            EXPECT_STREQ(info.classes[0].name, c.only);
            // The namespace table covers the listed classes only: Calc.Shapes, second in the full
            // listing, is here the sole entry.
            ASSERT_EQ(info.namespaces.size(), 1u);
            EXPECT_STREQ(info.namespaces[0], "Calc.Shapes");
        }
    }
}

TEST_F(ModuleInfo, TheRuntimesLibraryAsModuleOneNamesThePrimitiveClasses) {
    auto& corRt = keep<StandInRuntime>(R"({"processes": [{"id": 1, "domains": [{"id": 1, "name": "Calc.exe"}],
        "modules": [{"name": "C:\\rt\\mscorlib.dll", "file": "mscorlib.dll", "base": 7340032}]}]})",
                                       standInDir());
    FakeModule& corlib = corRt.module(1, L"C:\\rt\\mscorlib.dll");
    auto* other = pcsNew<PCSProcState>(1u, HANDLE(nullptr), 8u, nullptr, &corRt.process(1));
    // The server finds a process through procList, so the new one must be in it before a request
    // for process 8 is sent.
    srv.procList.append(other);
    other->addAppDom(&corRt.domain(1, 1));
    PCSModule* m = other->addModule(&corlib, 1);
    ASSERT_NE(m, nullptr);
    // The number matters to this test: it is as module 1 that the library names the primitive
    // classes.
    ASSERT_EQ(m->modId, 1);
    // Both counts are taken before any request, so that what follows measures only what
    // MODULE_INFO adds: 14 for the new process, nothing for the debuggee.
    int32_t before = other->nElemTyClasses;
    int32_t calcBefore = state->nElemTyClasses;
    auto r = moduleInfo(8, m);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rc.hr(), 0u);
    EXPECT_EQ(other->nElemTyClasses, before + 14);
    EXPECT_EQ(other->nElemTyClasses, PCSProcState::nElemTypes);
    const char* names[] = {"System.Void",   "System.Boolean", "System.Char",   "System.SByte",  "System.Byte",
                           "System.Int16",  "System.UInt16",  "System.Int32",  "System.UInt32", "System.Int64",
                           "System.UInt64", "System.Single",  "System.Double", "System.String"};
    // The vector is indexed by the runtime's element type codes, from 1 for void to 14 for string,
    // while names starts at 0: code 8 is System.Int32, found at names[7].
    for (int ty = 1; ty <= 14; ++ty)
        EXPECT_EQ(other->elemTyClassVec[ty], corlib.import.findToken(0x02, names[ty - 1])) << names[ty - 1];
    // Structures of a program that are not primitives name nothing, in its first module too.
    moduleInfo(7, calc);
    moduleInfo(7, lib);
    EXPECT_EQ(state->nElemTyClasses, calcBefore);
}

TEST_F(ModuleInfo, SymbolsAreReadOnlyWhenTheFirstRequestAsksForThem) {
    struct Case {
        bool firstAsks;
        bool present;
    };
    const Case cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstAsks);
        // Each pass has its own runtime, but both modules go into the same process. The base is
        // computed from the case's index, 0x600000 for the first and 0x610000 for the second, so
        // that the two differ.
        auto& syms = keep<StandInRuntime>(std::string(R"({"binder": "new", "processes": [{"id": 1,
            "domains": [{"id": 1, "name": "Calc.exe"}],
            "modules": [{"name": "C:\\app\\Calc.exe", "file": "Calc.exe", "base": )") +
                                              std::to_string(0x600000 + 0x10000 * (&c - cases)) + R"(,
                "symbols": {"file": "C:\\app\\Calc.pdb", "documents": ["a.cs", "b.cs"]}}]}]})",
                                          standInDir());
        srv.symBinder = syms.binder.get();
        srv.binderIsNew = syms.binderIsNew;
        PCSModule* m = state->addModule(&syms.module(1, L"C:\\app\\Calc.exe"), 1);
        ASSERT_NE(m, nullptr);
        // This request decides. The one after it asks for symbols in both cases, but gets them
        // only if this one asked too.
        moduleInfo(7, m, 0, c.firstAsks);
        auto r = moduleInfo(7, m, 0, true);
        ASSERT_TRUE(r);
        auto& info = static_cast<WMCModuleReply&>(*r);
        EXPECT_EQ(info.symsPresent, c.present);
        // Without symbols the path of the symbol file is an empty string, not a null pointer.
        EXPECT_STREQ(info.name2, c.present ? "C:\\app\\Calc.pdb" : "");
        ASSERT_EQ(info.sources.size(), c.present ? 2u : 0u);
        if (c.present) {
            EXPECT_STREQ(info.sources[0], "a.cs");
            EXPECT_STREQ(info.sources[1], "b.cs");
            EXPECT_EQ(info.words[2], uint32_t(PCSModule::langCSharp));
        }
    }
    // The binder comes from the runtimes made in the loop, so the server is left without one
    // before the fixture is taken down.
    srv.symBinder = nullptr;
}

// Calc.exe with symbols: Add's points with a hidden one between, Sum's points all hidden, Main's
// first point in a document the symbol file does not list.
class ModuleInfoWithSymbols : public ModuleInfo {
protected:
    // The base fixture comes first because it provides the state the module is added to. The
    // binder is in place before the module is added, and so before a request can read symbols.
    void SetUp() override {
        ModuleInfo::SetUp();
        srv.symBinder = syms.binder.get();
        srv.binderIsNew = syms.binderIsNew;
        withSyms = state->addModule(&syms.module(1, L"C:\\app\\Calc.exe"), 1);
        ASSERT_NE(withSyms, nullptr);
    }
    // The binder is withdrawn before the base fixture is torn down. The runtime that owns it is a
    // member and lives until the fixture's destructor, which runs later.
    void TearDown() override {
        srv.symBinder = nullptr;
        ModuleInfo::TearDown();
    }
    // A method record holds only a number for its name, so the name is first turned into a token
    // through the metadata. Null means the reply has no method with that token.
    const WMCMethodRec* method(const WMCModuleReply& r, const char* name) {
        mdMethodDef tok = syms.module(1, L"C:\\app\\Calc.exe").import.findToken(0x06, name);
        for (auto& m : r.methods)
            if (m.w[0] == tok) return &m;
        return nullptr;
    }
    StandInRuntime syms{R"({"binder": "new", "processes": [{"id": 1, "domains": [{"id": 1, "name": "Calc.exe"}],
        "modules": [{"name": "C:\\app\\Calc.exe", "file": "Calc.exe", "base": 7340032,
            "symbols": {"file": "C:\\app\\Calc.pdb", "documents": ["C:\\src\\Calc.cs", "C:\\src\\Shapes.cs"],
                "methods": {
                    "Add": {"points": [[0, 24, 9, 0], [5, 16707566, 0, 0], [7, 25, 13, 0], [12, 26, 9, 1]]},
                    "Sum": {"points": [[0, 16707566, 0, 1], [4, 16707565, 0, 1]]},
                    "Main": {"points": [[0, 30, 9, "C:\\old\\Calc.cs"], [6, 31, 13, 1]]}}}}]}]})",
                        standInDir()};
    PCSModule* withSyms = nullptr;
};

TEST_F(ModuleInfoWithSymbols, MethodsCarryTheirVisibleLinesAndDocument) {
    auto r = moduleInfo(7, withSyms, 0, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rc.hr(), 0u);
    auto& info = static_cast<WMCModuleReply&>(*r);
    ASSERT_TRUE(info.symsPresent);
    ASSERT_EQ(info.sources.size(), 2u);
    struct Case {
        const char* method;
        int32_t document;
        std::vector<uint32_t> lines;  // line, column, IL offset
    };
    // Add's hidden point at offset 5 drops out, which leaves offsets 0, 7 and 12. Its document
    // stays 0 although its last point lies in document 1. Main loses its point at offset 0, so
    // document and line both come from the point at offset 6.
    const Case cases[] = {
        // Hidden points are skipped; the first visible one names the document.
        {"Add", 0, {24, 9, 0, 25, 13, 7, 26, 9, 12}},
        {"Sum", -1, {}},
        // A point in a document the module lacks (a stale symbol file) is skipped.
        {"Main", 1, {31, 13, 6}},
        {".ctor", -1, {}},  // the reader has no symbols for the method
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const WMCMethodRec* m = method(info, c.method);
        ASSERT_NE(m, nullptr);
        // The index travels as an unsigned word; the cast turns 0xFFFFFFFF back into -1, which
        // means no document.
        EXPECT_EQ(int32_t(m->w[2]), c.document);
        EXPECT_EQ(m->entries, c.lines);
    }
}

// The filter narrows classes and methods only. The sources describe the whole module and keep
// their places in the table whatever the filter is.
TEST_F(ModuleInfoWithSymbols, AnUnmatchedFilterListsEverySourceButNoClassOrMethod) {
    auto r = moduleInfo(7, withSyms, 0x02000FFF, true);
    ASSERT_TRUE(r);
    auto& info = static_cast<WMCModuleReply&>(*r);
    EXPECT_TRUE(info.classes.empty());
    EXPECT_TRUE(info.methods.empty());
    ASSERT_EQ(info.sources.size(), 2u);
    EXPECT_STREQ(info.sources[0], "C:\\src\\Calc.cs");
    EXPECT_STREQ(info.sources[1], "C:\\src\\Shapes.cs");
}

TEST_F(ModuleInfo, AnUnknownModuleIsAnInvalidRequest) {
    // Process 7 is known, so the refusal comes from the module number alone.
    CmdModuleInfo cmd(7);
    cmd.modId = 99;
    cmd.symDirs = "";
    auto r = srv.send(cmd);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rc.hr(), 0xE0000009u);
}

}  // namespace
