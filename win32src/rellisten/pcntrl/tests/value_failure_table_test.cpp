// Every runtime method a value program or a value read reaches fails once: the program ends with
// the value unavailable, the read answers its message or what it could gather; no assertion, and
// the same command works once the runtime answers again. Over Main's values: a 255, s "hello", o a
// boxed Point, cells two Points {y}, the argument 255, Point's static count and an exception.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "FailOnceRows.h"
#include "CoreUnderTest.h"
#include "PCSThread.h"
#include "StandInValues.h"
#include "ValIRule.h"

namespace {

class ValueFailureTable : public CoreWithDebuggee {
protected:
    void SetUp() override {
        CoreWithDebuggee::SetUp();
        main = state->addThread(&thread(4242, 41));
        FakeFrame* top = rt.thread(4242, 41).chain->active;
        top->locals = {&a, &sRef, &oRef, &cellsRef};
        top->args = {&a};
        for (int i = 0; i < 2; ++i) {
            auto& y = keep<FakeScalar>(log, 8, std::vector<uint8_t>{uint8_t(20 + i), 0, 0, 0});
            auto& obj = keep<FakeObject>(log, &pointClass);
            obj.fields[yTok] = &y;
            cellItems.push_back(&keep<FakeReference>(log, 0x5000 + i, &obj));
        }
        cells = &keep<FakeArray>(std::vector<ULONG32>{2}, std::vector<ULONG32>{0}, cellItems);
        cellsRef.target = cells;
        for (char ch : std::string("abc"))
            byteItems.push_back(&keep<FakeScalar>(log, 5, std::vector<uint8_t>{uint8_t(ch)}));
        bytes = &keep<FakeArray>(std::vector<ULONG32>{3}, std::vector<ULONG32>{0}, byteItems, 0x1D);
        pointClass.statics[countTok] = &count;
        calcModule.classes[pointTok] = &pointClass;
        rt.thread(4242, 41).exception = &oRef;
        point.fields[yTok] = &count;
    }
    void TearDown() override {
        rt.thread(4242, 41).exception = nullptr;
        CoreWithDebuggee::TearDown();
    }

public:
    // A value program's answer: the id it made ("id"), or its status.
    std::string program(const ValIRuleSet& rules) {
        CmdProcCreateValI cmd(7, rules);
        auto r = srv.send(cmd);
        if (!r) return "no reply";
        auto status = int32_t(r->val1);
        if (status > 0) return r->rc.hr() == 0 ? "id" : "id with an error";
        switch (status) {
            case -1: return "null";
            case -2: return "not an aggregate";
            case -3: return "unavailable";
            case -4: return "string pending";
            default: break;
        }
        char text[40];
        std::snprintf(text, sizeof text, "status %d, 0x%08X", int(status), unsigned(r->rc.hr()));
        return text;
    }
    std::string local(uint32_t n, uint32_t deref = 0, uint32_t aggr = Aggr_NONE) {
        ValIRuleSet rules;
        rules.addFrameRule(41, 0, 1, addTok(), 0, n, deref, aggr);
        return program(rules);
    }
    std::string argument() {
        ValIRuleSet rules;
        rules.addFrameRule(41, 0, 1, addTok(), 1, 0, 0, Aggr_NONE);
        return program(rules);
    }
    // cells[1] as an object, then its y.
    std::string cellsY() {
        ValIRuleSet rules;
        rules.addFrameRule(41, 0, 1, addTok(), 0, 3, 1, Aggr_ARRAY);
        rules.addArrayItemRule(1, 1, Aggr_OBJECT);
        rules.addFieldRule(1, pointTok, yTok, 0, 0, Aggr_NONE);
        return program(rules);
    }
    std::string staticCount() {
        ValIRuleSet rules;
        rules.addFieldRule(1, pointTok, countTok, 0x10, 0, Aggr_NONE);
        return program(rules);
    }
    std::string exceptionObject() {
        ValIRuleSet rules;
        rules.addExceptRule(41, 1, Aggr_OBJECT);
        return program(rules);
    }
    // A program in an evaluation of its own, gone with the program's answer.
    std::string inEvaluation(const std::function<void(ValIRuleSet&, uint32_t)>& build) {
        PCSThreadFEval* fe = main->newFEval();
        if (!fe) return "no evaluation";
        ValIRuleSet rules;
        build(rules, uint32_t(fe->id));
        std::string answer = program(rules);
        main->fEvals.unlink(fe);
        pcsDelete(fe);
        main->inFCall = false;
        return answer;
    }
    std::string constant() {
        return inEvaluation([this](ValIRuleSet& rules, uint32_t evId) { rules.addConstRule(41, evId, 8, &seven); });
    }
    std::string text() {
        return inEvaluation([this](ValIRuleSet& rules, uint32_t evId) { rules.addConstRule(41, evId, 14, &hello); });
    }
    // A call started answers no id and INVALID_REQUEST: its value comes with the evaluation's end.
    std::string call() {
        return inEvaluation([this](ValIRuleSet& rules, uint32_t evId) {
            ValIRuleSet arg;
            arg.addFrameRule(41, 0, 1, addTok(), 0, 0, 0, Aggr_NONE);
            const ValIRuleSet* args[] = {&arg};
            rules.addCallRule(41, evId, 1, addTok(), 1, args, 0, Aggr_NONE);
        });
    }

    // A value reply's answer: its bytes, a handle, its class, its message, or nothing.
    static std::string valueReply(const std::unique_ptr<WMCPCntrlReply>& r) {
        if (!r) return "no reply";
        auto& v = static_cast<const WMCValueReply&>(*r);
        if (v.rc.hr() != 0) return "error";
        if (v.msg && *v.msg) return "message";
        std::string answer;
        if (v.valSize > 0 && v.value.data) answer += "bytes";
        if (v.valHandle) answer += answer.empty() ? "handle" : " handle";
        if (v.words[0] && v.words[1]) answer += " class";
        return answer.empty() ? "nothing" : answer;
    }
    std::string cached(ICorDebugValue* value, uint32_t elemTy, bool deep = false) {
        value->AddRef();
        int32_t id = state->addValI(value, nullptr);
        CmdWords cmd(PCS_PROC_GET_CACHED_VAL, 7, {uint32_t(id), elemTy, deep ? 1u : 0u});
        return valueReply(srv.send(cmd));
    }
    std::string element(FakeArray& array, std::vector<uint32_t> indices, uint32_t elemTy, uint32_t count) {
        array.AddRef();
        int32_t id = state->addValI(&array, nullptr);
        CmdArrayGetVal cmd(7);
        cmd.valI = uint32_t(id);
        cmd.indices = std::move(indices);
        cmd.elemTy = elemTy;
        cmd.byteVecLen = count;
        return valueReply(srv.send(cmd));
    }
    std::string field(bool isStatic) {
        int32_t id = 0;
        if (!isStatic) {
            point.AddRef();
            id = state->addValI(&point, nullptr);
        }
        CmdWords cmd(PCS_CLASS_GET_FIELD_VAL, 7,
                     {1, uint32_t(id), pointTok, isStatic ? countTok : yTok, 8, isStatic ? 0x10u : 0u, 0});
        return valueReply(srv.send(cmd));
    }

    mdMethodDef addTok() { return calcToken(0x06, "Add"); }
    static constexpr mdTypeDef pointTok = 0x02000002;
    static constexpr mdFieldDef yTok = 0x04000002, countTok = 0x04000003;
    PCSThread* main = nullptr;
    FakeScalar& a = keep<FakeScalar>(log, 8, std::vector<uint8_t>{255, 0, 0, 0});
    FakeScalar& count = keep<FakeScalar>(log, 8, std::vector<uint8_t>{3, 0, 0, 0});
    FakeString& s = keep<FakeString>(u"hello");
    FakeReference& sRef = keep<FakeReference>(log, 0x6000, &s, 0x0E);
    FakeClass& pointClass = keep<FakeClass>(&calcModule, pointTok);
    FakeObject& o = keep<FakeObject>(log, &pointClass, std::vector<uint8_t>{7, 0, 0, 0});
    FakeBox& oBox = keep<FakeBox>(o);
    FakeReference& oRef = keep<FakeReference>(log, 0x7000, &oBox);
    FakeObject& point = keep<FakeObject>(log, &pointClass);
    FakeReference& cellsRef = keep<FakeReference>(log, 0x4000, nullptr, 0x14);
    std::vector<ICorDebugValue*> cellItems, byteItems;
    FakeArray* cells = nullptr;
    FakeArray* bytes = nullptr;
    ElementVal seven{8, 4, "\x07\0\0\0"};
    ElementVal hello{14, 5, "hello"};
};

TEST_F(ValueFailureTable, EachValueMethodFailsOnceAndTheWorkerAnswersAndGoesOn) {
    using T = ValueFailureTable;
    struct Case {
        const char* method;
        const char* command;
        std::function<std::string(T&)> send;
        std::string whenFailing, whenAnswering;
    };
    const Case cases[] = {
        // Value programs: a value the runtime does not hand out is unavailable.
        {"GetLocalVariable", "PROC_CREATE_VALI local", [](T& t) { return t.local(0); }, "unavailable", "id"},
        {"GetArgument", "PROC_CREATE_VALI argument", [](T& t) { return t.argument(); }, "unavailable", "id"},
        // The reference's address and null test only add to what is reported.
        // A reference the runtime does not follow is no null reference: its target is unavailable.
        {"Dereference", "PROC_CREATE_VALI reference", [](T& t) { return t.local(1, 1); }, "unavailable", "id"},
        {"GetValue", "PROC_CREATE_VALI reference", [](T& t) { return t.local(1, 1); }, "id", "id"},
        {"IsNull", "PROC_CREATE_VALI reference", [](T& t) { return t.local(1, 1); }, "id", "id"},
        {"GetElementAtPosition", "PROC_CREATE_VALI array item", [](T& t) { return t.cellsY(); }, "unavailable", "id"},
        {"GetFieldValue", "PROC_CREATE_VALI field", [](T& t) { return t.cellsY(); }, "unavailable", "id"},
        {"GetClassFromToken", "PROC_CREATE_VALI field", [](T& t) { return t.cellsY(); }, "unavailable", "id"},
        {"GetStaticFieldValue", "PROC_CREATE_VALI static field", [](T& t) { return t.staticCount(); }, "unavailable",
         "id"},
        {"GetCurrentException", "PROC_CREATE_VALI exception", [](T& t) { return t.exceptionObject(); }, "unavailable",
         "id"},
        {"GetObject", "PROC_CREATE_VALI boxed object", [](T& t) { return t.local(2, 1, Aggr_OBJECT); }, "unavailable",
         "id"},
        {"CreateValue", "PROC_CREATE_VALI constant", [](T& t) { return t.constant(); }, "unavailable", "id"},
        // A constant the runtime does not set is not the constant asked for.
        {"SetValue", "PROC_CREATE_VALI constant", [](T& t) { return t.constant(); }, "unavailable", "id"},
        {"NewString", "PROC_CREATE_VALI string", [](T& t) { return t.text(); }, "unavailable", "string pending"},
        {"GetFunctionFromToken", "PROC_CREATE_VALI call", [](T& t) { return t.call(); }, "unavailable",
         "status 0, 0xE0000009"},
        {"CallFunction", "PROC_CREATE_VALI call", [](T& t) { return t.call(); }, "unavailable", "status 0, 0xE0000009"},
        // Value replies: bytes the runtime does not give answer the value's message; an object
        // whose class it does not place is answered without its class.
        {"GetSize", "PROC_GET_CACHED_VAL scalar", [](T& t) { return t.cached(&t.a, 8); }, "message", "bytes"},
        {"GetValue", "PROC_GET_CACHED_VAL scalar", [](T& t) { return t.cached(&t.a, 8); }, "message", "bytes"},
        {"GetLength", "PROC_GET_CACHED_VAL string", [](T& t) { return t.cached(&t.sRef, 0x0E); }, "message", "bytes"},
        {"GetString", "PROC_GET_CACHED_VAL string", [](T& t) { return t.cached(&t.sRef, 0x0E); }, "message", "bytes"},
        // A reference the runtime does not follow is no null (an empty text, no object).
        {"Dereference", "PROC_GET_CACHED_VAL string", [](T& t) { return t.cached(&t.sRef, 0x0E); }, "message", "bytes"},
        {"Dereference", "PROC_GET_CACHED_VAL box", [](T& t) { return t.cached(&t.oRef, 0x12, true); }, "message",
         "handle class"},
        {"GetType", "PROC_GET_CACHED_VAL reference", [](T& t) { return t.cached(&t.sRef, 0x1C); }, "message", "bytes"},
        {"GetObject", "PROC_GET_CACHED_VAL box", [](T& t) { return t.cached(&t.oRef, 0x12, true); }, "nothing",
         "handle class"},
        {"GetClass", "PROC_GET_CACHED_VAL object", [](T& t) { return t.cached(&t.point, 0x12, true); }, "handle",
         "handle class"},
        {"GetModule", "PROC_GET_CACHED_VAL object", [](T& t) { return t.cached(&t.point, 0x12, true); }, "handle",
         "handle class"},
        {"GetToken", "PROC_GET_CACHED_VAL object", [](T& t) { return t.cached(&t.point, 0x12, true); }, "handle",
         "handle class"},
        {"GetElement", "ARRAY_GET_VAL element", [](T& t) { return t.element(*t.cells, {1}, 0x12, 0); }, "message",
         "bytes class"},
        {"GetCount", "ARRAY_GET_VAL bytes", [](T& t) { return t.element(*t.bytes, {0}, 11, 3); }, "message", "bytes"},
        {"GetElementAtPosition", "ARRAY_GET_VAL bytes", [](T& t) { return t.element(*t.bytes, {0}, 11, 3); }, "message",
         "bytes"},
        {"GetStaticFieldValue", "CLASS_GET_FIELD_VAL static", [](T& t) { return t.field(true); }, "message", "bytes"},
        {"GetFieldValue", "CLASS_GET_FIELD_VAL instance", [](T& t) { return t.field(false); }, "message", "bytes"},
    };
    for (const Case& c : cases)
        ExpectEachAnswerWithTheMethodFailingOnce<std::string>(
            log, c.method, c.command, [&] { return c.send(*this); }, c.whenFailing, c.whenAnswering);
}

}  // namespace
