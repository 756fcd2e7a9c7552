// Every metadata method a client's command reaches fails once: the server answers the command
// (its error, or what it could gather without that method), raises no assertion and keeps
// serving; the same command works once the metadata answers again.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "FailOnceRows.h"
#include "CoreUnderTest.h"
#include "StandInValues.h"

namespace {

constexpr uint32_t metadataAnswered = 0;

class MetadataFailureTable : public CoreWithDebuggee {
protected:
    void SetUp() override {
        CoreWithDebuggee::SetUp();
        dyn = state->addModule(&dynModule, 1);
    }

public:
    uint32_t answer(WMCPCntrlCmd& cmd) {
        auto r = srv.send(cmd);
        return r ? r->rc.hr() : 0xFFFFFFFFu;
    }
    uint32_t moduleInfo() {
        CmdModuleInfo cmd(7);
        cmd.modId = uint32_t(calc->modId);
        cmd.classTok = 0;
        cmd.readSyms = false;
        cmd.symDirs = "";
        return answer(cmd);
    }
    uint32_t resolve(uint32_t table, const char* name) {
        CmdWords cmd(PCS_MODULE_RESOLVE_TYPEREF, 7, {uint32_t(calc->modId), calcToken(table, name)});
        return answer(cmd);
    }
    uint32_t fieldAttr() {
        CmdWords cmd(PCS_GET_FIELD_ATTR, 7, {uint32_t(calc->modId), calcToken(0x04, "count")});
        return answer(cmd);
    }
    uint32_t classInfo(const char* name) {
        CmdWords cmd(PCS_CLASS_INFO, 7, {uint32_t(calc->modId), calcToken(0x02, name)});
        return answer(cmd);
    }
    uint32_t funcInfo(const char* name) {
        CmdWords cmd(PCS_FUNC_INFO, 7, {uint32_t(calc->modId), calcToken(0x06, name)});
        return answer(cmd);
    }
    uint32_t ilListing(const char* name) {
        CmdWords cmd(PCS_FUNC_ILDIS, 7, {uint32_t(calc->modId), calcToken(0x06, name)});
        return answer(cmd);
    }
    // A literal field's constant comes from the metadata alone.
    uint32_t literal() {
        calcModule.import.constants[calcToken(0x04, "count")] = {8, {5, 0, 0, 0}};
        CmdWords cmd(
            PCS_CLASS_GET_FIELD_VAL, 7,
            {uint32_t(calc->modId), 0, calcToken(0x02, "Calc.Program"), calcToken(0x04, "count"), 8, 0x40 | 0x10, 0});
        return answer(cmd);
    }
    // An object of a class of the module held in memory: the module is known by its identity.
    uint32_t objectOfDyn() {
        auto& cls = keep<FakeClass>(&dynModule, 0x02000002);
        auto& object = keep<FakeObject>(log, &cls);
        object.AddRef();
        int32_t id = state->addValI(&object, nullptr);
        CmdWords cmd(PCS_PROC_GET_CACHED_VAL, 7, {uint32_t(id), 0x12, 1});
        return answer(cmd);
    }

    FakeModule& dynModule = rt.module(4242, L"Dyn.dll");
    PCSModule* dyn = nullptr;
};

TEST_F(MetadataFailureTable, EachMetadataMethodFailsOnceAndTheWorkerAnswersAndGoesOn) {
    using T = MetadataFailureTable;
    struct Case {
        const char* method;
        const char* command;
        std::function<uint32_t(T&)> send;
        uint32_t whenFailing;
    };
    const Case cases[] = {
        // A module's classes and methods are listed as far as the metadata names them.
        {"EnumTypeDefs", "MODULE_INFO", [](T& t) { return t.moduleInfo(); }, metadataAnswered},
        {"GetTypeDefProps", "MODULE_INFO", [](T& t) { return t.moduleInfo(); }, metadataAnswered},
        {"GetNestedClassProps", "MODULE_INFO", [](T& t) { return t.moduleInfo(); }, metadataAnswered},
        {"EnumMethods", "MODULE_INFO", [](T& t) { return t.moduleInfo(); }, metadataAnswered},
        {"GetNameFromToken", "MODULE_INFO", [](T& t) { return t.moduleInfo(); }, metadataAnswered},
        // A reference the metadata does not describe is not resolved.
        {"GetTypeRefProps", "MODULE_RESOLVE_TYPEREF", [](T& t) { return t.resolve(0x01, "System.Exception"); },
         invalidRequest},
        {"GetMemberRefProps", "MODULE_RESOLVE_TYPEREF", [](T& t) { return t.resolve(0x0A, "Twice"); }, invalidRequest},
        {"GetFieldProps", "GET_FIELD_ATTR", [](T& t) { return t.fieldAttr(); }, invalidRequest},
        // A class is described without what the metadata does not give.
        {"GetTypeDefProps", "CLASS_INFO", [](T& t) { return t.classInfo("Calc.Program"); }, metadataAnswered},
        {"GetTypeRefProps", "CLASS_INFO", [](T& t) { return t.classInfo("Calc.Program"); }, metadataAnswered},
        {"EnumFields", "CLASS_INFO", [](T& t) { return t.classInfo("Calc.Program"); }, metadataAnswered},
        {"GetFieldProps", "CLASS_INFO", [](T& t) { return t.classInfo("Calc.Program"); }, metadataAnswered},
        {"GetNameFromToken", "CLASS_INFO", [](T& t) { return t.classInfo("Calc.Program"); }, metadataAnswered},
        {"EnumProperties", "CLASS_INFO", [](T& t) { return t.classInfo("Calc.Program"); }, metadataAnswered},
        {"GetPropertyProps", "CLASS_INFO", [](T& t) { return t.classInfo("Calc.Program"); }, metadataAnswered},
        {"EnumCustomAttributes", "CLASS_INFO", [](T& t) { return t.classInfo("Calc.AnsiCharSet"); }, metadataAnswered},
        {"GetCustomAttributeProps", "CLASS_INFO", [](T& t) { return t.classInfo("Calc.AnsiCharSet"); },
         metadataAnswered},
        {"GetMethodProps", "CLASS_INFO", [](T& t) { return t.classInfo("Calc.AnsiCharSet"); }, metadataAnswered},
        // A method is described without what the metadata does not give.
        {"GetMethodProps", "FUNC_INFO", [](T& t) { return t.funcInfo("Add"); }, metadataAnswered},
        {"EnumParams", "FUNC_INFO", [](T& t) { return t.funcInfo("Add"); }, metadataAnswered},
        {"GetParamProps", "FUNC_INFO", [](T& t) { return t.funcInfo("Add"); }, metadataAnswered},
        {"GetNameFromToken", "FUNC_INFO", [](T& t) { return t.funcInfo("Add"); }, metadataAnswered},
        {"GetSigFromToken", "FUNC_INFO", [](T& t) { return t.funcInfo("Main"); }, metadataAnswered},
        // An instruction whose operand the metadata does not name is listed with the bare token.
        {"GetNestedClassProps", "FUNC_ILDIS", [](T& t) { return t.ilListing("Main"); }, metadataAnswered},
        {"GetMemberRefProps", "FUNC_ILDIS", [](T& t) { return t.ilListing("Main"); }, metadataAnswered},
        // A literal's constant the metadata does not give is no bytes.
        {"GetFieldProps", "CLASS_GET_FIELD_VAL literal", [](T& t) { return t.literal(); }, metadataAnswered},
        // An object of a module whose identity is not read is answered without its class.
        {"GetScopeProps", "PROC_GET_CACHED_VAL", [](T& t) { return t.objectOfDyn(); }, metadataAnswered},
        {"GetMetaDataInterface", "PROC_GET_CACHED_VAL", [](T& t) { return t.objectOfDyn(); }, metadataAnswered},
    };
    // The metadata methods the server calls, each failed in a row above or listed here with why
    // not: a method added to the server's calls without either fails this test.
    const char* const serverCalls[] = {
        "EnumTypeDefs",     "GetTypeDefProps",      "GetNestedClassProps",     "EnumMethods",    "GetNameFromToken",
        "GetTypeRefProps",  "GetMemberRefProps",    "GetFieldProps",           "EnumFields",     "EnumProperties",
        "GetPropertyProps", "EnumCustomAttributes", "GetCustomAttributeProps", "GetMethodProps", "EnumParams",
        "GetParamProps",    "GetSigFromToken",      "GetScopeProps",           "QueryInterface", "CloseEnum",
        "GetUserString",    "GetTypeSpecFromToken", "GetModuleRefProps",
    };
    const std::map<std::string, const char*> notFailedHere = {
        {"QueryInterface",
         "the second import interface, asked once at a module's load: refused, the module is kept without it "
         "(traced) and nothing the server does uses it"},
        {"CloseEnum", "answers nothing: it cannot fail"},
        {"GetUserString", "the stand-in does not answer it (E_NOTIMPL): every IL listing runs with it refused"},
        {"GetTypeSpecFromToken", "the stand-in does not answer it (E_NOTIMPL): every IL listing runs with it refused"},
        {"GetModuleRefProps", "the stand-in does not answer it (E_NOTIMPL): every IL listing runs with it refused"},
    };
    for (const char* method : serverCalls) {
        bool inARow = false;
        for (const Case& c : cases) inARow = inARow || std::string(c.method) == method;
        EXPECT_NE(inARow, notFailedHere.count(method) != 0) << method << ": one row or one listed reason";
    }
    for (const Case& c : cases)
        ExpectEachAnswerWithTheMethodFailingOnce<uint32_t>(
            log, c.method, c.command, [&] { return c.send(*this); }, c.whenFailing, metadataAnswered);
}

}  // namespace
