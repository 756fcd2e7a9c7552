// Values built by rule programs, tested, assigned, boxed and answered as value replies, over the
// stand-in runtime's values of Main: a 255, s "hello", p {3, 4}, cells 3 x 4, o a boxed 7.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "CoreUnderTest.h"
#include "PCSThread.h"
#include "PCntrlCodes.h"
#include "StandInValues.h"
#include "TraceCapture.h"
#include "ValIRule.h"

namespace {

std::vector<uint8_t> leBytes(uint64_t v, int n) {
    std::vector<uint8_t> b;
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return b;
}

class ValueRules : public CoreWithDebuggee {
protected:
    void SetUp() override {
        CoreWithDebuggee::SetUp();
        main = state->addThread(&thread(4242, 41));
        FakeFrame* top = rt.thread(4242, 41).chain->active;
        top->locals = {&a, &nullRef, &cellsRef, &sRef, &oRef};
        // cells 3 x 4 of objects {x, y}; cells[2, 1].y is 21.
        for (int i = 0; i < 12; ++i) {
            auto& y = keep<FakeScalar>(log, 8, leBytes(uint64_t(i == 9 ? 21 : i), 4));
            auto& obj = keep<FakeObject>(log, nullptr);
            obj.fields[yTok] = &y;
            auto& ref = keep<FakeReference>(log, 0x5000 + i, &obj);
            cellItems.push_back(&ref);
        }
        cells = &keep<FakeArray>(std::vector<ULONG32>{3, 4}, std::vector<ULONG32>{0, 0}, cellItems);
        cellsRef.target = cells;
        calcModule.classes[0x02000002] = &pointClass;
    }
    struct Created {
        int32_t status;
        uint32_t refAddr, hr;
    };
    Created create(const ValIRuleSet& rules) {
        CmdProcCreateValI cmd(7, rules);
        auto r = srv.send(cmd);
        EXPECT_TRUE(r);
        if (!r) return {0, 0, 0};
        return {int32_t(r->val1), r->val2, r->rc.hr()};
    }
    int32_t local(uint32_t n, uint32_t deref = 0, uint32_t aggr = Aggr_NONE) {
        ValIRuleSet rules;
        rules.addFrameRule(41, 0, 1, 0x06000001, 0, n, deref, aggr);
        return create(rules).status;
    }
    std::unique_ptr<WMCValueReply> cached(int32_t id, uint32_t elemTy, uint32_t deep = 0) {
        CmdWords cmd(PCS_PROC_GET_CACHED_VAL, 7, {uint32_t(id), elemTy, deep});
        auto r = srv.send(cmd);
        return std::unique_ptr<WMCValueReply>(static_cast<WMCValueReply*>(r.release()));
    }
    static std::string msgOf(const WMCValueReply& r) { return r.msg ? r.msg : ""; }
    static std::string bytesOf(const WMCValueReply& r) {
        return std::string(static_cast<const char*>(r.value.data), size_t(r.valSize > 0 ? r.valSize : 0));
    }

    static constexpr mdFieldDef yTok = 0x04000002;
    PCSThread* main = nullptr;
    FakeScalar& a = keep<FakeScalar>(log, 8, leBytes(255, 4));
    FakeReference& nullRef = keep<FakeReference>(log, 0x1234, nullptr);
    FakeReference& cellsRef = keep<FakeReference>(log, 0x4000, nullptr, 0x14);
    FakeString& s = keep<FakeString>(u"hello");
    FakeReference& sRef = keep<FakeReference>(log, 0x6000, &s, 0x0E);
    FakeClass& pointClass = keep<FakeClass>(&calcModule, 0x02000002);
    FakeObject& o = keep<FakeObject>(log, &pointClass, leBytes(7, 4));
    FakeBox& oBox = keep<FakeBox>(o);
    FakeReference& oRef = keep<FakeReference>(log, 0x7000, &oBox);
    std::vector<ICorDebugValue*> cellItems;
    FakeArray* cells = nullptr;
};

TEST_F(ValueRules, FrameVariablesBecomeIdsOrStatusesWithTheFirstReferencesAddress) {
    ValIRuleSet rules;
    rules.addFrameRule(41, 0, 1, 0x06000001, 0, 0, 0, Aggr_NONE);
    Created c = create(rules);
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.hr, 0u);
    auto r = cached(1, 8);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->valSize, 4);
    EXPECT_EQ(bytesOf(*r), std::string("\xFF\0\0\0", 4));
    EXPECT_EQ(r->refAddr, 0xFFFFFFFFu);

    // A null reference with deref: -1, result 0, its address reported.
    ValIRuleSet nullRules;
    nullRules.addFrameRule(41, 0, 1, 0x06000001, 0, 1, 1, Aggr_NONE);
    c = create(nullRules);
    EXPECT_EQ(c.status, -1);
    EXPECT_EQ(c.hr, 0u);
    EXPECT_EQ(c.refAddr, 0x1234u);

    // A frame without IL, a missing slot and an unknown cached value are not available.
    PCSFrameItem* top = main->frameItem(0);
    ICorDebugILFrame* il = top->ilFrame;
    top->ilFrame = nullptr;
    EXPECT_EQ(local(0), -3);
    top->ilFrame = il;
    EXPECT_EQ(local(9), -3);
    ValIRuleSet stale;
    stale.addValIRule(77, 0, 0, Aggr_NONE);
    EXPECT_EQ(create(stale).status, -3);

    // The scalar is no object: -2.
    EXPECT_EQ(local(0, 0, Aggr_OBJECT), -2);
}

// A frame the runtime answers only as native (no IL) has no variables to give.
TEST_F(ValueRules, ANativeFrameWithoutILIsNotAvailable) {
    FakeFrame* caller = rt.thread(4242, 41).chain->active->caller;
    caller->locals = {&a};
    caller->withoutIL(16);
    ValIRuleSet rules;
    rules.addFrameRule(41, 1, 1, 0x06000001, 0, 0, 0, Aggr_NONE);
    Created c = create(rules);
    EXPECT_EQ(c.status, -3);
    EXPECT_EQ(c.hr, 0u);
    PCSFrameItem* item = main->frameItem(1);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->ilFrame, nullptr);
    EXPECT_EQ(item->isN, 1);
    EXPECT_EQ(item->natOff, 16u);
    // The IL frame above it still gives its variables.
    EXPECT_EQ(local(0), 1);
}

TEST_F(ValueRules, ArrayItemThenFieldReachesTheCellsY) {
    ValIRuleSet rules;
    rules.addFrameRule(41, 0, 1, 0x06000001, 0, 2, 1, Aggr_ARRAY);
    rules.addArrayItemRule(9, 1, Aggr_OBJECT);
    Created c = create(rules);
    ASSERT_GT(c.status, 0);
    // The first reference the last dereferencing rule followed: the cell's, not the array's.
    EXPECT_EQ(c.refAddr, 0x5009u);
    // The object's y field through a FROM_VALI copy and a FROM_FIELD rule.
    ValIRuleSet field;
    field.addValIRule(uint32_t(c.status), 1, 0, Aggr_NONE);
    field.addFieldRule(1, 0x02000002, yTok, 0, 0, Aggr_NONE);
    Created y = create(field);
    ASSERT_GT(y.status, 0);
    auto r = cached(y.status, 8);
    ASSERT_TRUE(r);
    EXPECT_EQ(bytesOf(*r), std::string("\x15\0\0\0", 4));
}

TEST_F(ValueRules, ConstantsAndCallsStartEvaluations) {
    PCSThreadFEval* fe = main->newFEval();
    ASSERT_TRUE(fe);
    ValIRuleSet str;
    ElementVal hello(14, 5, "hello");
    str.addConstRule(41, uint32_t(fe->id), 14, &hello);
    Created c = create(str);
    EXPECT_EQ(c.status, -4);
    EXPECT_EQ(c.hr, 0u);
    EXPECT_TRUE(log.has("NewString hello"));

    // A call: the other threads are suspended and the call started; answered 0 with
    // INVALID_REQUEST; the threads run again when the evaluation goes.
    ValIRuleSet arg;
    arg.addFrameRule(41, 0, 1, 0x06000001, 0, 0, 0, Aggr_NONE);
    const ValIRuleSet* args[] = {&arg};
    ValIRuleSet call;
    call.addCallRule(41, uint32_t(fe->id), 1, calcToken(6, "Add"), 1, args, 0, Aggr_NONE);
    c = create(call);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.hr, invalidRequest);
    EXPECT_TRUE(log.has("SetAllThreadsDebugState 1 except"));
    EXPECT_TRUE(log.has("CallFunction 1"));
    EXPECT_TRUE(main->inFCall);
    EXPECT_FALSE(log.has("SetAllThreadsDebugState 0 except"));
    main->fEvals.unlink(fe);
    pcsDelete(fe);
    EXPECT_TRUE(log.has("SetAllThreadsDebugState 0 except"));
}

TEST_F(ValueRules, TestSetAndDeleteWorkOnIdsOfTheCurrentGeneration) {
    int32_t id = local(0);
    ASSERT_EQ(id, 1);
    int32_t serial = state->valICache.currSerial;
    CmdSeqValI test(PCS_PROC_TEST_VALI, 7, serial, uint32_t(id));
    auto r = srv.send(test);
    EXPECT_EQ(r->rc.hr(), 0u);
    EXPECT_EQ(r->val1, 8u);
    CmdSeqValI old(PCS_PROC_TEST_VALI, 7, serial - 1, uint32_t(id));
    EXPECT_EQ(srv.send(old)->rc.hr(), invalidRequest);

    CmdProcSetCachedVal set(7);
    set.valI = uint32_t(id);
    set.refAddr = CmdProcSetCachedVal::withValue;
    set.value = ElementVal(8, 4, "\x07\0\0\0");
    EXPECT_EQ(srv.send(set)->rc.hr(), 0u);
    EXPECT_EQ(a.bytes, leBytes(7, 4));

    // A reference takes the word sign-extended: -1 (an element value follows, which a reference
    // does not use) holds all ones; a plain word too.
    ValIRuleSet refRule;
    refRule.addFrameRule(41, 0, 1, 0x06000001, 0, 1, 0, Aggr_NONE);
    int32_t refId = create(refRule).status;
    CmdProcSetCachedVal setRef(7);
    setRef.valI = uint32_t(refId);
    setRef.refAddr = CmdProcSetCachedVal::withValue;
    setRef.value = ElementVal(8, 4, "\x07\0\0\0");
    EXPECT_EQ(srv.send(setRef)->rc.hr(), 0u);
    EXPECT_EQ(nullRef.address, 0xFFFFFFFFFFFFFFFFull);
    setRef.refAddr = 0x80000010u;
    EXPECT_EQ(srv.send(setRef)->rc.hr(), 0u);
    EXPECT_EQ(nullRef.address, 0xFFFFFFFF80000010ull) << "sign-extended";

    // Deleting answers 0, known or not; the id is then gone.
    CmdWords del(PCS_PROC_DELETE_VALI, 7, {uint32_t(id)});
    EXPECT_EQ(srv.send(del)->rc.hr(), 0u);
    EXPECT_EQ(srv.send(del)->rc.hr(), 0u);
    CmdSeqValI any(PCS_PROC_TEST_VALI, 7, -2, uint32_t(id));
    EXPECT_EQ(srv.send(any)->rc.hr(), invalidRequest);
}

TEST_F(ValueRules, SerialMinusTwoFindsAValueOfAnEarlierGenerationOnlyWhileBound) {
    int32_t bound = state->addValI(&keep<FakeValue>(log), nullptr);
    int32_t loose = local(3);
    CmdSeqValI bind(PCS_PROC_BIND_VALI, 7, state->valICache.currSerial, uint32_t(bound));
    EXPECT_EQ(srv.send(bind)->rc.hr(), 0u);
    state->valICache.emptyCache(false);
    for (auto [id, found] : {std::pair{bound, true}, std::pair{loose, false}}) {
        CmdSeqValI any(PCS_PROC_TEST_VALI, 7, -2, uint32_t(id));
        EXPECT_EQ(srv.send(any)->rc.hr(), found ? 0u : invalidRequest) << id;
    }
    // Binding needs the current serial.
    CmdSeqValI stale(PCS_PROC_BIND_VALI, 7, state->valICache.currSerial - 1, uint32_t(bound));
    EXPECT_EQ(srv.send(stale)->rc.hr(), invalidRequest);
}

// A bound object is read through its strong handle, which follows the object after the debuggee
// ran; a handle that lost its object gives no field.
TEST_F(ValueRules, ABoundObjectsFieldIsReadThroughItsHandle) {
    auto& four = keep<FakeScalar>(log, 8, leBytes(4, 4));
    auto& five = keep<FakeScalar>(log, 8, leBytes(5, 4));
    auto& obj = keep<FakeObject>(log, &pointClass);
    obj.fields[yTok] = &four;
    auto& moved = keep<FakeObject>(log, &pointClass);
    moved.fields[yTok] = &five;
    int32_t id = state->addValI(&obj, nullptr);
    CmdSeqValI bind(PCS_PROC_BIND_VALI, 7, state->valICache.currSerial, uint32_t(id));
    ASSERT_EQ(srv.send(bind)->rc.hr(), 0u);
    EXPECT_TRUE(log.has("CreateHandle 1"));
    ASSERT_EQ(obj.handles.size(), 1u);
    state->valICache.emptyCache(false);
    CmdWords field(PCS_CLASS_GET_FIELD_VAL, 7, {1, uint32_t(id), 0x02000002, yTok, 8, 0, 0});
    auto r = srv.send(field);
    ASSERT_TRUE(r);
    EXPECT_EQ(bytesOf(*static_cast<WMCValueReply*>(r.get())), std::string("\x04\0\0\0", 4));
    obj.handles[0]->target = &moved;
    r = srv.send(field);
    EXPECT_EQ(bytesOf(*static_cast<WMCValueReply*>(r.get())), std::string("\x05\0\0\0", 4));
    obj.handles[0]->target = nullptr;
    r = srv.send(field);
    auto* v = static_cast<WMCValueReply*>(r.get());
    EXPECT_EQ(v->valSize, 0);
    EXPECT_EQ(msgOf(*v), "field not available");
    // Deleting the value lets its handle go.
    CmdWords del(PCS_PROC_DELETE_VALI, 7, {uint32_t(id)});
    EXPECT_EQ(srv.send(del)->rc.hr(), 0u);
    EXPECT_TRUE(log.has("Dispose"));
}

TEST_F(ValueRules, ACachedValueTakenWithoutCopyMayNotBeChanged) {
    int32_t id = local(0);
    AssertCapture capture;
    for (uint32_t aggr : {uint32_t(Aggr_NONE), uint32_t(Aggr_OBJECT)}) {
        ValIRuleSet rules;
        rules.addValIRule(uint32_t(id), 0, aggr == Aggr_NONE ? 1 : 0, aggr);
        EXPECT_EQ(create(rules).hr, invalidRequest);
    }
    EXPECT_TRUE(capture.conditions().empty());
}

TEST_F(ValueRules, BoxingTakesSimpleScalarsInTwoPasses) {
    PCSThreadFEval* fe = main->newFEval();
    auto& p = keep<FakeScalar>(log, 0x11, leBytes(0x0000000400000003ull, 8));
    int32_t pId = state->addValI(&p, nullptr);
    CmdWords boxP(PCS_PROC_BOX_VALI, 7, {uint32_t(pId), 41, uint32_t(fe->id), 1, 0x02000002, 0});
    EXPECT_EQ(srv.send(boxP)->rc.hr(), invalidRequest);
    EXPECT_FALSE(log.has("NewObjectNoConstructor class"));

    int32_t aId = local(0);
    CmdWords pass1(PCS_PROC_BOX_VALI, 7, {uint32_t(aId), 41, uint32_t(fe->id), 1, 0x02000002, 0});
    EXPECT_EQ(srv.send(pass1)->rc.hr(), 0u);
    EXPECT_TRUE(log.has("NewObjectNoConstructor class"));

    // Pass two: the new box object gets the contents' four bytes.
    auto& target = keep<FakeObject>(log, &pointClass, leBytes(0, 4));
    auto& box = keep<FakeBox>(target);
    int32_t boxId = state->addValI(&box, nullptr);
    CmdWords pass2(PCS_PROC_BOX_VALI, 7, {uint32_t(aId), 41, uint32_t(fe->id), 1, 0x02000002, uint32_t(boxId)});
    EXPECT_EQ(srv.send(pass2)->rc.hr(), 0u);
    EXPECT_TRUE(log.has("SetValue object 4"));
    EXPECT_EQ(target.bytes, leBytes(255, 4));
    EXPECT_EQ(state->valICache.find(boxId)->iVal, static_cast<ICorDebugValue*>(&target));
}

// The first pass names the class it boxes to from the module's metadata in the trace.
TEST_F(ValueRules, BoxingTracesTheClassesName) {
    PCSThreadFEval* fe = main->newFEval();
    mdTypeDef point = calcToken(0x02, "Calc.Shapes.Point");
    FakeClass& cls = keep<FakeClass>(&calcModule, point);
    calcModule.classes[point] = &cls;
    int32_t aId = local(0);
    std::vector<std::string> lines = pcntrltrace::traceOf([&] {
        CmdWords pass1(PCS_PROC_BOX_VALI, 7, {uint32_t(aId), 41, uint32_t(fe->id), 1, point, 0});
        EXPECT_EQ(srv.send(pass1)->rc.hr(), 0u);
    });
    char want[64];
    std::snprintf(want, sizeof want, "boxing to Class <Calc.Shapes.Point> for  token 0x%x [", unsigned(point));
    EXPECT_TRUE(pcntrltrace::traced(lines, want)) << lines.size();
    EXPECT_TRUE(pcntrltrace::traced(lines, "invoked ctor "));
    EXPECT_FALSE(pcntrltrace::traced(lines, "Box fail"));

    // Contents that are no simple scalar are refused with their reason.
    int32_t pId = state->addValI(&keep<FakeScalar>(log, 0x11, leBytes(3, 8)), nullptr);
    lines = pcntrltrace::traceOf([&] {
        CmdWords boxP(PCS_PROC_BOX_VALI, 7, {uint32_t(pId), 41, uint32_t(fe->id), 1, point, 0});
        EXPECT_EQ(srv.send(boxP)->rc.hr(), invalidRequest);
    });
    EXPECT_TRUE(pcntrltrace::traced(lines, "Box fail : RHS not simple scalar [")) << lines.size();
    EXPECT_FALSE(pcntrltrace::traced(lines, "boxing to Class"));
}

TEST_F(ValueRules, RepliesOfStringsObjectsAndBoxes) {
    // A null string: size 1, the empty text; "hello": size 6.
    int32_t nullId = local(1);
    auto r = cached(nullId, 0x0E);
    EXPECT_EQ(r->valSize, 1);
    EXPECT_EQ(r->refAddr, 0x1234u);
    int32_t sId = local(3);
    r = cached(sId, 0x0E);
    EXPECT_EQ(r->valSize, 6);
    EXPECT_EQ(bytesOf(*r), std::string("hello\0", 6));
    // 65535 units are more than a reply carries.
    auto& longS = keep<FakeString>(std::u16string(65535, u'x'));
    r = cached(state->addValI(&longS, nullptr), 0x0E);
    EXPECT_EQ(r->valSize, 0);
    EXPECT_EQ(msgOf(*r), "string value not available");
    // A type variable answers the value's own type as the generic type.
    r = cached(local(0), 0x13);
    EXPECT_EQ(r->words[3], 8u);
    EXPECT_EQ(bytesOf(*r), std::string("\xFF\0\0\0", 4));
    // A null object: size 0, no message.
    r = cached(local(1), 0x12);
    EXPECT_EQ(r->valSize, 0);
    EXPECT_EQ(msgOf(*r), "");

    // o as OBJECT with System.Int32's class noted: type 8, module 1, the class token, 7.
    state->addBoxType(8, 0x02000002);
    int32_t oId = local(4);
    r = cached(oId, 0x1C);
    EXPECT_EQ(r->words[0], 1u);
    EXPECT_EQ(r->words[1], 0x02000002u);
    EXPECT_EQ(r->words[2], 8u);
    EXPECT_EQ(bytesOf(*r), std::string("\x07\0\0\0", 4));

    // p {3, 4}: size 1 and the empty text, or deep a new id and size 0.
    auto& p = keep<FakeObject>(log, &pointClass);
    int32_t pId = state->addValI(&p, nullptr);
    r = cached(pId, 0x11);
    EXPECT_EQ(r->valSize, 1);
    EXPECT_EQ(r->valHandle, 0u);
    int32_t before = state->valICache.lastValI;
    r = cached(pId, 0x11, 1);
    EXPECT_EQ(r->valHandle, uint32_t(before + 1));
    EXPECT_EQ(r->valSize, 0);
    EXPECT_EQ(r->words[0], 1u);
}

// Bytes the runtime does not give: the string's or the scalar's message, size 0, result 0.
TEST_F(ValueRules, ValuesWhoseBytesCannotBeReadAnswerTheirMessage) {
    auto& text = keep<FakeString>(u"hello");
    text.readFailure = E_FAIL;
    auto& scalar = keep<FakeScalar>(log, 8, leBytes(255, 4));
    scalar.readFailure = E_FAIL;
    auto& opaque = keep<FakeTypedValue<StubICorDebugValue>>(IID_ICorDebugValue, 8);
    struct Case {
        const char* name;
        ICorDebugValue* value;
        uint32_t elemTy;
        const char* msg;
    };
    const Case cases[] = {
        {"a string whose text fails", &text, 0x0E, "string value not available"},
        {"a scalar whose bytes fail", &scalar, 8, "scalar value not available"},
        {"a scalar without bytes to give", &opaque, 8, "scalar value not available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssertCapture capture;
        auto r = cached(state->addValI(c.value, nullptr), c.elemTy);
        EXPECT_TRUE(capture.conditions().empty());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rc.hr(), 0u);
        EXPECT_EQ(r->valSize, 0);
        EXPECT_EQ(msgOf(*r), c.msg);
    }
}

TEST_F(ValueRules, FieldValuesFromMetadataTheRuntimeOrItsFailure) {
    constexpr mdFieldDef countTok = 0x04000003;
    // A literal answers from the metadata; the runtime is not asked.
    calcModule.import.constants[countTok] = {8, leBytes(5, 4)};
    CmdWords literal(PCS_CLASS_GET_FIELD_VAL, 7, {1, 0, 0x02000002, countTok, 8, 0x40 | 0x10, 0});
    auto r = srv.send(literal);
    ASSERT_TRUE(r);
    auto* v = static_cast<WMCValueReply*>(r.get());
    EXPECT_EQ(v->rc.hr(), 0u);
    EXPECT_EQ(bytesOf(*v), std::string("\x05\0\0\0", 4));
    EXPECT_EQ(v->refAddr, 0xFFFFFFFFu) << "no reference followed";
    EXPECT_FALSE(log.has("GetFieldValue"));

    // An instance field of a cached object, and the runtime's failures by their code.
    auto& count = keep<FakeScalar>(log, 8, leBytes(5, 4));
    auto& obj = keep<FakeObject>(log, &pointClass);
    obj.fields[countTok] = &count;
    int32_t objId = state->addValI(&obj, nullptr);
    CmdWords field(PCS_CLASS_GET_FIELD_VAL, 7, {1, uint32_t(objId), 0x02000002, countTok, 8, 0, 0});
    r = srv.send(field);
    v = static_cast<WMCValueReply*>(r.get());
    EXPECT_EQ(bytesOf(*v), std::string("\x05\0\0\0", 4));
    EXPECT_TRUE(log.has("GetFieldValue"));

    struct Case {
        uint32_t hr;
        const char* msg;
    };
    for (Case c : {Case{0x80131334u, "field is an optimized literal"}, Case{0x80131306u, "field not available"},
                   Case{0x80131342u, "field not available"}, Case{0x80004005u, "error accessing value"}}) {
        obj.failures[countTok] = HRESULT(c.hr);
        r = srv.send(field);
        v = static_cast<WMCValueReply*>(r.get());
        EXPECT_EQ(msgOf(*v), c.msg) << std::hex << c.hr;
        EXPECT_EQ(v->valSize, 0);
        EXPECT_EQ(v->rc.hr(), 0u);
    }
    // An aggregate the server does not hold is refused.
    CmdWords gone(PCS_CLASS_GET_FIELD_VAL, 7, {1, 99, 0x02000002, countTok, 8, 0, 0});
    EXPECT_EQ(srv.send(gone)->rc.hr(), invalidRequest);
}

TEST_F(ValueRules, ArrayElementsAndByteVectorsStayInTheArray) {
    std::vector<ICorDebugValue*> items;
    for (char ch : std::string("\x05hello"))
        items.push_back(&keep<FakeScalar>(log, 5, std::vector<uint8_t>{uint8_t(ch)}));
    auto& bytes = keep<FakeArray>(std::vector<ULONG32>{6}, std::vector<ULONG32>{0}, items, 0x1D);
    int32_t bytesId = state->addValI(&bytes, nullptr);
    struct Case {
        uint32_t elemTy;
        std::vector<uint32_t> indices;
        uint32_t count;
        std::string want, msg;
    };
    const Case cases[] = {
        {11, {1}, 6, "hello", ""},
        {5, {1}, 6, "", "invalid string array element type"},
        {11, {1, 0}, 6, "", "invalid string array element type"},
        {11, {6}, 6, "", ""},
        {11, {1}, 7, "", "error accessing value"},
        {11, {0xFFFFFFFFu}, 3, "", "error accessing value"},
    };
    for (const Case& c : cases) {
        CmdArrayGetVal cmd(7);
        cmd.valI = uint32_t(bytesId);
        cmd.indices = c.indices;
        cmd.elemTy = c.elemTy;
        cmd.byteVecLen = c.count;
        auto r = srv.send(cmd);
        ASSERT_TRUE(r);
        auto* v = static_cast<WMCValueReply*>(r.get());
        EXPECT_EQ(bytesOf(*v), c.want) << c.elemTy << " " << c.count;
        EXPECT_EQ(msgOf(*v), c.msg) << c.elemTy << " " << c.count;
        EXPECT_EQ(v->refAddr, 0xFFFFFFFFu);
    }

    // One element by its indices: cells[2, 1] is an object, answered as the marker; past the end
    // the read fails.
    int32_t cellsId = state->addValI(cells, nullptr);
    CmdArrayGetVal one(7);
    one.valI = uint32_t(cellsId);
    one.indices = {2, 1};
    one.elemTy = 0x12;
    auto r = srv.send(one);
    auto* v = static_cast<WMCValueReply*>(r.get());
    EXPECT_EQ(v->valSize, 1);
    EXPECT_EQ(v->refAddr, 0x5009u);
    one.indices = {3, 0};
    r = srv.send(one);
    v = static_cast<WMCValueReply*>(r.get());
    EXPECT_EQ(msgOf(*v), "error accessing value");
}

}  // namespace
