// Module and class loading from scripted server replies: the image and symbol directories a module
// gets, its namespaces, classes (nested ones in passes), files and sorted line tables, what the
// Ostrel evaluator hears, and the server data that is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ManagedModelFixtures.h"
#include "NullExeFile.h"
#include "PCntrlCodes.h"
#include "TestEnv.h"
#include "WMCClass.h"
#include "WMCModuleDescriber.h"
#include "WMCModuleLoad.h"
#include "WMCNamespace.h"
#include "WMCScopeLookup.h"

namespace {

// The client's answer to ntfyModulePreLoad, and the paths it was asked about.
class PreLoadClient : public TestProcClient {
public:
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR path, BOOL* ignoreSymbols, LPSTR* symDirs) override {
        asked.push_back(path ? path : "");
        *ignoreSymbols = ignore;
        *symDirs = dirs;
        return S_OK;
    }
    std::vector<std::string> asked;
    BOOL ignore = FALSE;
    char* dirs = nullptr;
};

WMCMethodRec lineRec(uint32_t tok, uint32_t nameIdx, int32_t srcIdx, std::vector<uint32_t> points) {
    WMCMethodRec r;
    r.w[0] = tok;
    r.w[1] = nameIdx;
    r.w[2] = uint32_t(srcIdx);
    r.entries = std::move(points);
    return r;
}

WMCClassRec classRec(uint32_t tok, const char* name, uint32_t nsIndex, uint32_t enclosing, uint32_t firstMethod = 0,
                     uint32_t methods = 0) {
    WMCClassRec r;
    r.token = tok;
    r.name = name;
    r.w[0] = nsIndex;
    r.w[1] = enclosing;
    r.w[2] = firstMethod;
    r.w[3] = methods;
    return r;
}

class ModuleLoadTest : public ManagedModelTest {
protected:
    void SetUp() override {
        ManagedModelTest::SetUp();
        p->callBacks = &client;
    }
    void scriptPath(const char* path, bool dynamic, uint32_t base = 0x400000) {
        WMCPathReply r;
        r.path = path;
        r.words[0] = dynamic ? 1 : 0;
        r.words[1] = base;
        p->client.script(r);
    }
    // The last MODULE_INFO command: its read-symbols flag and symbol directories (the string's
    // bytes come from the stream itself: the recorded words end at the last whole word).
    std::pair<uint32_t, std::string> lastModuleInfo() {
        const std::vector<uint8_t>& bytes = static_cast<MessageStream*>(p->client.ep.stream)->written;
        for (auto it = p->client.commands.rbegin(); it != p->client.commands.rend(); ++it) {
            const std::vector<uint32_t>& w = *it;
            if (w.size() < 6 || w[0] != PCS_MODULE_INFO) continue;
            auto head = reinterpret_cast<const uint8_t*>(w.data());
            auto at = std::find_end(bytes.begin(), bytes.end(), head, head + 24);
            if (at == bytes.end() || w[5] == 0 || size_t(bytes.end() - at) < 24 + w[5]) break;
            return {w[4], std::string(reinterpret_cast<const char*>(&*at) + 24, w[5] - 1)};
        }
        return {0xFFFFFFFFu, "none"};
    }
    PreLoadClient client;
};

// What the module's path, the dynamic flag, the client's answer and the description's language
// decide: the image's name and debug-information kind, the symbol directories asked for,
// and whether the Ostrel evaluator hears of it.
TEST_F(ModuleLoadTest, PathLanguageAndClientDecideImageSymbolsAndOstrelShare) {
    struct Case {
        const char* what;
        const char* path;
        bool dynamic;
        const char* clientDirs;
        BOOL ignore;
        uint32_t language;
        bool syms;
        const char* imageName;
        DbkEvalTy_t evalTy;
        const char* symDirs;
        bool toOstrel;
    } cases[] = {
        {"C# with symbols", "D:\\build\\Calc\\bin\\Calc.exe", false, nullptr, FALSE, 2, true,
         "D:\\build\\Calc\\bin\\Calc.exe", DbkEval_CSHARP_MSIL, "D:\\build\\Calc\\bin", true},
        {"no backslash", "prog.dll", false, nullptr, FALSE, 2, false, "prog.dll", DbkEval_ASM, ".", true},
        {"client's directories, Ostrel", "D:\\x\\o.dll", false, "E:\\syms;F:\\more", FALSE, 1, true, "D:\\x\\o.dll",
         DbkEval_OSTREL_MSIL, "E:\\syms;F:\\more", true},
        {"empty client answer, symbols ignored", "D:\\x\\l.dll", false, "", TRUE, 2, false, "D:\\x\\l.dll", DbkEval_ASM,
         "D:\\x", true},
        {"dynamic", "", true, nullptr, FALSE, 2, true, "Unknown or Dynamic Module", DbkEval_CSHARP_MSIL, ".", false},
    };
    uint32_t modId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++modId;
        std::string dirs = c.clientDirs ? c.clientDirs : "";
        client.dirs = c.clientDirs ? dirs.data() : nullptr;
        client.ignore = c.ignore;
        scriptPath(c.path, c.dynamic);
        WMCModuleReply info = moduleReply(c.syms, c.language);
        info.name = c.path;
        p->client.script(info);
        size_t deltas = ostrel->moduleDeltas.size();
        loadManagedModule(p, modId, 1);

        WMCModule* m = cs->findModule(modId);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(p->addedImages.size(), size_t(modId));
        ExeFile* img = p->addedImages.back().get();
        EXPECT_EQ(m->image, img);
        EXPECT_STREQ(img->path(), c.imageName);
        // No file of these paths is here: every image is one that reads nothing.
        EXPECT_NE(dynamic_cast<NullExeFile*>(img), nullptr);
        EXPECT_EQ(img->dbgInfoTy(), c.evalTy);
        EXPECT_EQ(m->isDynamic, c.dynamic);
        EXPECT_EQ(m->baseAddr, 0x400000u);
        EXPECT_EQ(client.asked.back(), c.path);
        EXPECT_EQ(lastModuleInfo(), (std::pair<uint32_t, std::string>{c.ignore ? 0u : 1u, c.symDirs}));
        if (c.toOstrel) {
            ASSERT_EQ(ostrel->moduleDeltas.size(), deltas + 1);
            EXPECT_EQ(ostrel->moduleDeltas.back(), std::string("add ") + c.path + " " + c.symDirs);
        } else {
            EXPECT_EQ(ostrel->moduleDeltas.size(), deltas);
        }
        ASSERT_FALSE(p->verifiedModules.empty());
        EXPECT_EQ(p->verifiedModules.back(), m);
    }
    // Unloading tells the Ostrel evaluator of a module with a file only.
    ostrel->moduleDeltas.clear();
    unloadManagedModule(p, 5);
    unloadManagedModule(p, 1);
    unloadManagedModule(p, 42);  // unknown: nothing happens
    EXPECT_EQ(ostrel->moduleDeltas, (std::vector<std::string>{"del 1"}));
    EXPECT_EQ(p->imagesDeleted.size(), 2u);
    EXPECT_EQ(cs->findModule(1), nullptr);
}

// A nested class may come before its enclosing class when that one is nested too: it attaches in a
// later pass. A class whose enclosing class the module lacks, and records pointing outside the
// reply, are dropped while the rest loads. Each source file's functions end sorted by their first
// line.
TEST_F(ModuleLoadTest, NestedClassesAttachInPassesAndBadRecordsAreDropped) {
    scriptPath("D:\\build\\Calc\\Calc.exe", false);
    WMCModuleReply info = moduleReply(true, 2, {"D:\\build\\Calc\\Program.cs", "D:\\build\\Calc\\Shapes.cs"});
    info.name = "D:\\build\\Calc\\Calc.exe";
    info.namespaces = {"Calc", "Calc.Shapes"};
    info.third = {"Add", "Main", "Sum"};
    // Add is listed before Main but starts at a later line of the same file.
    info.methods = {lineRec(0x06000002, 1, 0, {20, 9, 0, 21, 9, 4}), lineRec(0x06000001, 2, 0, {10, 5, 0}),
                    lineRec(0x06000003, 3, 1, {7, 9, 0})};
    info.classes = {classRec(0x02000004, "Deep", 0, 0x02000003),    // before its nested parent
                    classRec(0x02000002, "Program", 1, 0, 0, 2),    //
                    classRec(0x02000003, "Inner", 0, 0x02000002),   //
                    classRec(0x02000009, "Orphan", 0, 0x02000077),  // no such enclosing class
                    classRec(0x0200000A, "Lost", 0, 0),             // nested without an enclosing class
                    classRec(0x0200000B, "Far", 3, 0),              // namespace outside the reply
                    classRec(0x02000005, "Point", 2, 0, 2, 1)};
    p->client.script(info);
    loadManagedModule(p, 1, 1);

    WMCModule* m = cs->findModule(1);
    ASSERT_NE(m, nullptr);
    WMCClass* program = findClass(appDom, "Calc.Program");
    ASSERT_NE(program, nullptr);
    WMCClass* inner = m->findClassByToken(0x02000003);
    WMCClass* deep = m->findClassByToken(0x02000004);
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(inner->enclosingClass, program);
    EXPECT_EQ(deep->enclosingClass, inner);
    EXPECT_EQ(findClass(appDom, "Calc.Program.Inner.Deep"), deep);
    EXPECT_EQ(program->subScopes, (std::vector<WMCScope*>{inner}));
    EXPECT_EQ(m->nestedClasses.size(), 2u);
    for (uint32_t dropped : {0x02000009u, 0x0200000Au, 0x0200000Bu}) EXPECT_EQ(m->findClassByToken(dropped), nullptr);
    EXPECT_EQ(findClass(appDom, "Calc.Shapes.Point"), m->findClassByToken(0x02000005));

    ASSERT_EQ(m->sourceFileCount, 3);
    EXPECT_STREQ(m->sourceFile(1)->name, "D:\\build\\Calc\\Program.cs");
    const std::vector<WMCFuncSymInfo*>& funcs = m->sourceFile(1)->funcs;
    ASSERT_EQ(funcs.size(), 2u);
    EXPECT_STREQ(funcs[0]->func->name, "Main");
    EXPECT_STREQ(funcs[1]->func->name, "Add");
    EXPECT_EQ(program->methods.size(), 2u);

    // A class loaded later joins the module; the documents the module has are not added again.
    WMCModuleReply later =
        moduleReply(true, 2, {"D:\\build\\Calc\\Program.cs", "D:\\build\\Calc\\Shapes.cs", "D:\\build\\Calc\\Gen.cs"});
    later.name = info.name;
    later.namespaces = {"Calc"};
    later.third = {"Make"};
    later.methods = {lineRec(0x06000010, 1, 2, {3, 1, 0})};
    later.classes = {classRec(0x02000010, "Made", 1, 0, 0, 1)};
    p->client.script(later);
    loadManagedClass(p, 1, 1, 0x02000010);
    ASSERT_NE(findClass(appDom, "Calc.Made"), nullptr);
    EXPECT_EQ(m->sourceFileCount, 4);
    WMCFunction* made = m->findFunctionByToken(0x06000010);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->symInfo, nullptr);
    EXPECT_STREQ(made->symInfo->sourceFile->name, "D:\\build\\Calc\\Gen.cs");
    std::vector<uint32_t> sent = p->client.commands.back();
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(sent[0], uint32_t(PCS_MODULE_INFO));
    EXPECT_EQ(sent[3], 0x02000010u);
    EXPECT_EQ(sent[4], 0u);  // no symbols asked for
    EXPECT_EQ(p->verifiedModules, (std::vector<ILinkUnit*>{m, m}));
}

// A refused path or description leaves the module unknown, and so does an unknown domain; a module
// of a name the domain already has still loads.
TEST_F(ModuleLoadTest, RefusedRepliesSkipTheModule) {
    constexpr uint32_t refused = 0xE0000009u;
    p->client.scriptPlain(PCS_MODULE_PATH, refused);
    loadManagedModule(p, 1, 1);
    EXPECT_EQ(p->client.commands.size(), 1u);  // no description asked for

    scriptPath("D:\\a.dll", false);
    p->client.scriptPlain(PCS_MODULE_INFO, refused);
    loadManagedModule(p, 2, 1);

    scriptPath("D:\\a.dll", false);
    WMCModuleReply info = moduleReply(false, 2);
    info.name = "D:\\a.dll";
    p->client.script(info);
    loadManagedModule(p, 3, 7);  // no such domain

    for (uint32_t id : {1u, 2u, 3u}) EXPECT_EQ(cs->findModule(id), nullptr) << id;
    EXPECT_TRUE(p->addedImages.empty());
    EXPECT_TRUE(ostrel->moduleDeltas.empty());

    // The server numbers modules as their link units are numbered: from 1 in load order.
    for (uint32_t id : {1u, 2u}) {
        scriptPath("D:\\a.dll", false);
        p->client.script(info);
        loadManagedModule(p, id, 1);
        EXPECT_NE(cs->findModule(id), nullptr) << id;
    }
    // A class of a module never loaded asks the server nothing.
    size_t sent = p->client.commands.size();
    loadManagedClass(p, 9, 1, 0x02000002);
    EXPECT_EQ(p->client.commands.size(), sent);
}

}  // namespace

namespace {

// The local reader as the loader sees it: the paths and symbol paths asked, a scripted answer.
class ScriptedDescriber : public WMCModuleDescriber {
public:
    WMCModuleReply* localModInfo(const char* path, const char* symPath, StringPool& pool) override {
        asked.push_back(std::string(path) + " | " + symPath);
        if (!answer) return nullptr;
        auto* reply = new WMCModuleReply;
        reply->name = pool.addString(path);
        reply->namespaces = {"Local"};
        reply->classes = {classRec(0x02000002, "Read", 1, 0)};
        return reply;
    }
    std::vector<std::string> asked;
    bool answer = true;
};

// With DBK_LMDRDR set a module with a file is described by the local reader with the process's
// symbol path, and nothing is asked of the server; a dynamic module, a reader that gives nothing
// and an unset variable leave it to MODULE_INFO.
TEST_F(ModuleLoadTest, WithTheLocalReaderRequestedModulesWithFilesAreReadHere) {
    ScriptedDescriber describer;
    p->describer = &describer;
    char symPath[] = "C:\\syms";
    struct Case {
        const char* what;
        bool requested, dynamic, answers;
        const char* procSymPath;
        bool local;
    } cases[] = {
        {"read here", true, false, true, symPath, true},
        {"no symbol path", true, false, true, nullptr, true},
        {"reader gives nothing", true, false, false, symPath, false},
        {"dynamic", true, true, true, symPath, false},
        {"not requested", false, false, true, symPath, false},
    };
    uint32_t modId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++modId;
        setEnv("DBK_LMDRDR", c.requested ? "1" : nullptr);
        describer.asked.clear();
        describer.answer = c.answers;
        p->symPath = c.procSymPath;
        std::string path = "D:\\app\\m" + std::to_string(modId) + ".dll";
        scriptPath(path.c_str(), c.dynamic);
        WMCModuleReply info = moduleReply(false, 2);
        info.name = path.c_str();
        info.namespaces = {"Server"};
        info.classes = {classRec(0x02000002, "Served", 1, 0)};
        size_t commandsBefore = p->client.commands.size();
        // The server is asked for MODULE_PATH always and for MODULE_INFO unless read here.
        p->client.script(info);
        loadManagedModule(p, modId, 1);
        size_t infoCommands = 0;
        for (size_t i = commandsBefore; i < p->client.commands.size(); ++i)
            infoCommands += p->client.commands[i][0] == PCS_MODULE_INFO;
        EXPECT_EQ(infoCommands, c.local ? 0u : 1u);
        WMCModule* m = cs->findModule(modId);
        ASSERT_NE(m, nullptr);
        WMCClass* cls = m->findClassByToken(0x02000002);
        ASSERT_NE(cls, nullptr);
        EXPECT_STREQ(cls->name(), c.local ? "Read" : "Served");
        bool asked = c.requested && !c.dynamic;
        EXPECT_EQ(describer.asked, asked ? std::vector<std::string>{path + " | " + (c.procSymPath ? c.procSymPath : "")}
                                         : std::vector<std::string>{});
        if (c.local) p->client.replies.clear();  // the MODULE_INFO reply scripted for nothing
    }
    setEnv("DBK_LMDRDR", nullptr);
}

}  // namespace
