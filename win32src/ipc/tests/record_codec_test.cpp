// The record codec: golden wire bytes, round trips of every record kind field for field, refused
// codes and kinds, and hostile input (truncation, oversized lengths and counts).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "AssertCapture.h"
#include "MemoryStream.h"
#include "RDBGSocketStream.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes le(std::initializer_list<uint32_t> words) {
    Bytes b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (auto& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

Bytes text(const char* s) { return Bytes(s, s + std::strlen(s) + 1); }

// Runs an encoder on a fresh stream and answers the bytes it put on the wire.
Bytes encode(const std::function<bool(RDBGSocketStream&)>& out) {
    auto* mem = new MemoryStream;
    RDBGSocketStream s(mem);
    EXPECT_TRUE(out(s));
    EXPECT_TRUE(s.flush());
    return mem->written;
}

// Runs a decoder over the given bytes; answers its result and whether it consumed them all.
struct Decoded {
    bool ok;
    bool consumedAll;
};
Decoded decode(const Bytes& wire, const std::function<bool(RDBGSocketStream&)>& in) {
    auto* mem = new MemoryStream;
    if (!wire.empty()) mem->addChunk(wire);
    RDBGSocketStream s(mem);
    bool ok = in(s);
    return {ok, mem->waiting() == 0 && s.nRBuffered() == 0};
}

DbkProcAddr_t addr(uint32_t form, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    DbkProcAddr_t x{};
    x.form = form;
    x.u.wmcil = {a, b, c};
    return x;
}

bool sameAddr(const DbkProcAddr_t& x, const DbkProcAddr_t& y) { return std::memcmp(&x, &y, 16) == 0; }

// An end's object table holding a few objects.
struct FakeObj final : RDbgObj {
    uint32_t id;
    void* api;
    FakeObj(uint32_t i, void* a) : id(i), api(a) {}
    uint32_t getSrvId() const override { return id; }
    void* getApi() const override { return api; }
};
struct FakeObjMgr : RDbgObjMgr {
    std::vector<FakeObj> objs;
    RDbgObj* findObj(uint32_t id) override {
        for (auto& o : objs)
            if (o.id == id) return &o;
        return nullptr;
    }
    RDbgObj* findObjByIntf(void* api) override {
        for (auto& o : objs)
            if (o.api == api) return &o;
        return nullptr;
    }
};
struct FakeScopeMap : RDbgScopeMap {
    std::map<uint32_t, uintptr_t> idToHandle;
    uint32_t last = 100;
    uint32_t add(DbkScope h) override {
        idToHandle[++last] = uintptr_t(h);
        return last;
    }
};

// ---- golden bytes

TEST(RecordCodecWire, StringsNullEmptyAndText) {
    Bytes empty = {1, 0, 0, 0, 0};
    EXPECT_EQ(encode([](auto& s) { return s.streamOut_String(nullptr); }), empty);
    EXPECT_EQ(encode([](auto& s) { return s.streamOut_String(""); }), empty);
    EXPECT_EQ(encode([](auto& s) { return s.streamOut_String("abc"); }), (Bytes{4, 0, 0, 0, 0x61, 0x62, 0x63, 0}));
    StringPool pool;
    char* got = nullptr;
    EXPECT_TRUE(decode(empty, [&](auto& s) { return (got = s.streamIn_String(pool)) != nullptr; }).ok);
    EXPECT_STREQ(got, "");
}

TEST(RecordCodecWire, EnvironmentBlock) {
    DbkEnvChar vars[] = {'A', '=', '1', 0, 'B', '=', '2', 0, 0};
    DbkEnvBlock block{2, vars};
    Bytes wire = encode([&](auto& s) { return s.streamOut_DbkEnvBlock(&block); });
    ASSERT_EQ(wire.size(), 8u + 18u);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 8), le({2, 9}));
    EXPECT_EQ(wire[8], 'A');
    EXPECT_EQ(wire[14], 0);  // terminator of "A=1"

    StringPool pool;
    DbkEnvBlock back{};
    ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_DbkEnvBlock(&back, pool); }).ok);
    EXPECT_EQ(back.nVars, 2);
    EXPECT_EQ(std::memcmp(back.varVec, vars, sizeof vars), 0);

    DbkEnvBlock none{0, nullptr};
    EXPECT_EQ(encode([&](auto& s) { return s.streamOut_DbkEnvBlock(&none); }), cat({le({0, 1}), Bytes{0, 0}}));
}

TEST(RecordCodecWire, ExceptionRangeOptionIs28Bytes) {
    DbkExcptRange_t ranges[2] = {{0xC0000005, 0xC0000005}, {0x100, 0x1FF}};
    DbkOption o{};
    o.optionCode = DbkProcOpt_STOP_ON_1STCHANCE_EXCPT;
    o.optionSetting.stopOn1stChanceExcpt = {1, 2, ranges};
    Bytes wire = encode([&](auto& s) { return s.streamOut_DbkOption(&o); });
    EXPECT_EQ(wire, le({6, 1, 2, 0xC0000005, 0xC0000005, 0x100, 0x1FF}));
}

TEST(RecordCodecWire, PostedMessageEventIsItsHeader) {
    DbkLogEvent ev{};
    ev.structSize = DBK_LOG_EVENT_SIZE;
    ev.evTy = DbkEv_WM_POSTED;
    ev.evNum = 7;
    ev.tId = 3;
    EXPECT_EQ(encode([&](auto& s) { return s.streamOut_LogEvent(&ev); }), le({0x800, 7, 3}));
}

TEST(RecordCodecWire, Win32ThreadWithoutExceptionSendsZeros) {
    DbkThreadOsInfo info{};
    info.threadTy = ThreadOsInfoTy_WIN32;
    info.threadId = 0x44;
    info.os.win32.threadHandle = reinterpret_cast<void*>(uintptr_t(0x1F0));
    info.os.win32.threadInfoBase = 0x7FFDE000;
    Bytes wire = encode([&](auto& s) { return s.streamOut_threadOsInfo(&info); });
    EXPECT_EQ(wire, cat({le({0, 0x44, 0x1F0, 0x7FFDE000}), Bytes(84, 0)}));
}

// ---- round trips

TEST(RecordCodecRoundTrip, ErrorRecordsOfEveryType) {
    FakeObjMgr objs;
    int inspector = 0;
    objs.objs.emplace_back(17, &inspector);
    for (uint32_t ty = 0; ty <= 9; ++ty) {
        SCOPED_TRACE(ty);
        DbkErrInfo e{};
        e.dbkErrInfoStructSize = DBK_ERR_INFO_SIZE;
        e.errVal = 3;
        e.errCode = 11;
        e.errInfoTy = ty;
        e.errNum = 42;
        auto& u = e.errInfo;
        switch (ty) {
            case 1: u.osErrInfo.osErrNum = 5; break;
            case 2:
                u.evalResultInfo = {-2, const_cast<char*>("x+1"),    const_cast<char*>("43"), 1, addr(1, 0x401000),
                                    4,  const_cast<char*>("Integer")};
                break;
            case 3: u.modifyResultInfo = {1, const_cast<char*>("x"), const_cast<char*>("5")}; break;
            case 4: u.evalConditionResultInfo = {0, const_cast<char*>("i>3"), nullptr}; break;
            case 5: u.inspectResultInfo.insp = reinterpret_cast<IDbkInspect*>(&inspector); break;
            case 6:
                u.inspectGetMemberInfo = {
                    0,   3, const_cast<char*>("f"), const_cast<char*>("Byte"), const_cast<char*>("$0A"), addr(1, 0x10),
                    0x21};
                break;
            case 7:
                u.inspectGetPropertyInfo = {
                    1, 4, const_cast<char*>("P"), const_cast<char*>("string"), const_cast<char*>("'s'"), 0x8};
                break;
            case 8: u.inspectChangePropertyInfo.returnCode = 6; break;
            case 9: u.inspectChangeValueInfo.returnCode = -1; break;
        }
        Bytes wire = encode([&](auto& s) { return s.streamOut_DbkErrInfo(&e, &objs); });
        StringPool pool;
        DbkErrInfo b{};
        auto d = decode(wire, [&](auto& s) { return s.streamIn_DbkErrInfo(&b, &objs, pool); });
        ASSERT_TRUE(d.ok && d.consumedAll);
        EXPECT_EQ(b.dbkErrInfoStructSize, DBK_ERR_INFO_SIZE);
        EXPECT_EQ(b.errVal, 3u);
        EXPECT_EQ(b.errCode, 11u);
        EXPECT_EQ(b.errInfoTy, ty);
        EXPECT_EQ(b.errNum, 42);
        const auto &x = e.errInfo, &y = b.errInfo;
        switch (ty) {
            case 1: EXPECT_EQ(y.osErrInfo.osErrNum, 5); break;
            case 2:
                EXPECT_EQ(y.evalResultInfo.returnCode, -2);
                EXPECT_STREQ(y.evalResultInfo.exprStr, "x+1");
                EXPECT_STREQ(y.evalResultInfo.resultStr, "43");
                EXPECT_EQ(y.evalResultInfo.canModify, 1);
                EXPECT_TRUE(sameAddr(y.evalResultInfo.address, x.evalResultInfo.address));
                EXPECT_EQ(y.evalResultInfo.resultSize, 4);
                EXPECT_EQ(y.evalResultInfo.typeStr, nullptr);
                break;
            case 3:
                EXPECT_EQ(y.modifyResultInfo.returnCode, 1);
                EXPECT_STREQ(y.modifyResultInfo.exprStr, "x");
                EXPECT_STREQ(y.modifyResultInfo.resultStr, "5");
                break;
            case 4:
                EXPECT_STREQ(y.evalConditionResultInfo.exprStr, "i>3");
                EXPECT_STREQ(y.evalConditionResultInfo.errStr, "");
                break;
            case 5:
                EXPECT_EQ(wire.size(), 20u);
                EXPECT_EQ(Bytes(wire.end() - 4, wire.end()), le({17}));
                EXPECT_EQ(static_cast<void*>(y.inspectResultInfo.insp), &inspector);
                break;
            case 6:
                EXPECT_EQ(y.inspectGetMemberInfo.memberIndex, 3);
                EXPECT_STREQ(y.inspectGetMemberInfo.memberName, "f");
                EXPECT_STREQ(y.inspectGetMemberInfo.memberType, "Byte");
                EXPECT_STREQ(y.inspectGetMemberInfo.memberValue, "$0A");
                EXPECT_TRUE(sameAddr(y.inspectGetMemberInfo.memberAddr, x.inspectGetMemberInfo.memberAddr));
                EXPECT_EQ(y.inspectGetMemberInfo.memberFlags, 0x21u);
                break;
            case 7:
                EXPECT_EQ(y.inspectGetPropertyInfo.memberRC, 1);
                EXPECT_EQ(y.inspectGetPropertyInfo.memberIndex, 4);
                EXPECT_STREQ(y.inspectGetPropertyInfo.memberValue, "'s'");
                EXPECT_EQ(y.inspectGetPropertyInfo.memberFlags, 0x8u);
                break;
            case 8: EXPECT_EQ(y.inspectChangePropertyInfo.returnCode, 6); break;
            case 9: EXPECT_EQ(y.inspectChangeValueInfo.returnCode, -1); break;
        }
    }
}

TEST(RecordCodecRoundTrip, RegisterStatesByCpu) {
    struct Case {
        DbkCpuTy_t cpu;
        size_t size;
    } cases[] = {{DbkCpu_IA32, 176}, {DbkCpu_AMD64, 676}, {DbkCpu_WMC, 52}};
    for (auto c : cases) {
        SCOPED_TRACE(c.cpu);
        RegState r;
        std::memset(&r, 0xEE, sizeof r);
        r.cpuTy = c.cpu;
        auto* raw = reinterpret_cast<uint8_t*>(&r.r32);
        for (size_t i = 0; i < c.size; ++i) raw[i] = uint8_t(i * 13 + 1);
        Bytes wire = encode([&](auto& s) { return s.streamOut_RegState(&r); });
        ASSERT_EQ(wire.size(), 4 + c.size);
        RegState b;
        std::memset(&b, 0, sizeof b);
        ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_RegState(&b); }).consumedAll);
        EXPECT_EQ(b.cpuTy, c.cpu);
        EXPECT_EQ(std::memcmp(&b.r32, &r.r32, c.size), 0);
    }
}

TEST(RecordCodecRoundTrip, FixedRegisterBlocks) {
    DbkXmmRegs_t x;
    regs32 r32;
    regs64 r64;
    for (auto [p, n] : {std::pair<void*, size_t>{&x, 260}, {&r32, 176}, {&r64, 676}})
        for (size_t i = 0; i < n; ++i) static_cast<uint8_t*>(p)[i] = uint8_t(i ^ 0x5A);
    Bytes wire = encode(
        [&](auto& s) { return s.streamOut_XmmRegs(&x) && s.streamOut_Regs32(&r32) && s.streamOut_Regs64(&r64); });
    ASSERT_EQ(wire.size(), 260u + 176u + 676u);
    DbkXmmRegs_t x2{};
    regs32 a{};
    regs64 b{};
    ASSERT_TRUE(decode(wire, [&](auto& s) {
                    return s.streamIn_XmmRegs(&x2) && s.streamIn_Regs32(&a) && s.streamIn_Regs64(&b);
                }).ok);
    EXPECT_EQ(std::memcmp(&x2, &x, 260), 0);
    EXPECT_EQ(std::memcmp(&a, &r32, 176), 0);
    EXPECT_EQ(std::memcmp(&b, &r64, 676), 0);
}

TEST(RecordCodecRoundTrip, OptionsByCode) {
    const uint32_t wordCodes[] = {1, 4, 5, 7, 8, 9, 12, 13, 15, 16, 18, 19, 20, 21};
    for (uint32_t code : wordCodes) {
        DbkOption o{};
        o.optionCode = DbkOption_t(code);
        o.optionSetting.monitorSpawnedProcs.onOff = int32_t(code * 3);
        Bytes wire = encode([&](auto& s) { return s.streamOut_DbkOption(&o); });
        EXPECT_EQ(wire, le({code, code * 3}));
        StringPool pool;
        DbkOption b{};
        ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_DbkOption(&b, pool); }).consumedAll);
        EXPECT_EQ(b.dbkOptionStructSize, int32_t(sizeof(DbkOption)));
        EXPECT_EQ(b.optionSetting.monitorSpawnedProcs.onOff, int32_t(code * 3));
    }
    DbkOption none{};
    EXPECT_EQ(encode([&](auto& s) { return s.streamOut_DbkOption(&none); }), le({0}));

    DbkOption ev{};
    ev.optionCode = DbkProcOpt_EVALUATOR_OPTION;
    ev.optionSetting.evaluatorOpt.kind = EOK_SRC_PATH;
    ev.optionSetting.evaluatorOpt.srcPath = const_cast<char*>("c:\\src");
    Bytes wire = encode([&](auto& s) { return s.streamOut_DbkOption(&ev); });
    EXPECT_EQ(wire, cat({le({10, 1, 7}), text("c:\\src")}));
    StringPool pool;
    DbkOption b{};
    ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_DbkOption(&b, pool); }).consumedAll);
    EXPECT_EQ(b.optionSetting.evaluatorOpt.kind, EOK_SRC_PATH);
    EXPECT_STREQ(b.optionSetting.evaluatorOpt.srcPath, "c:\\src");

    DbkOption hex{};
    hex.optionCode = DbkProcOpt_DISASM_HEX_CONST_OPTION;
    hex.optionSetting.disasmHexConstOption_t.formatSpecifier = const_cast<char*>("0x%X");
    wire = encode([&](auto& s) { return s.streamOut_DbkOption(&hex); });
    DbkOption h2{};
    ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_DbkOption(&h2, pool); }).consumedAll);
    EXPECT_STREQ(h2.optionSetting.disasmHexConstOption_t.formatSpecifier, "0x%X");

    DbkExcptRange_t ranges[2] = {{1, 2}, {3, 4}};
    DbkOption r{};
    r.optionCode = DbkProcOpt_STOP_ON_1STCHANCE_EXCPT;
    r.optionSetting.stopOn1stChanceExcpt = {1, 2, ranges};
    wire = encode([&](auto& s) { return s.streamOut_DbkOption(&r); });
    DbkOption r2{};
    ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_DbkOption(&r2, pool); }).consumedAll);
    EXPECT_EQ(r2.optionSetting.stopOn1stChanceExcpt.nRangesSet, 1);
    ASSERT_EQ(r2.optionSetting.stopOn1stChanceExcpt.nRanges, 2);
    EXPECT_EQ(r2.optionSetting.stopOn1stChanceExcpt.ranges[1].highVal, 4u);
    r.optionSetting.stopOn1stChanceExcpt = {0, 0, nullptr};
    wire = encode([&](auto& s) { return s.streamOut_DbkOption(&r); });
    ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_DbkOption(&r2, pool); }).consumedAll);
    EXPECT_EQ(r2.optionSetting.stopOn1stChanceExcpt.ranges, nullptr);
}

TEST(RecordCodecRoundTrip, LogEventsByType) {
    DbkLogEvent ev{};
    ev.evTy = DbkEv_MOD_LOAD;
    ev.evNum = 9;
    ev.tId = 2;
    std::strcpy(ev.data.modLoad.modName, "c:\\app\\lib.dll");
    ev.data.modLoad.hasDbgInfo = 1;
    ev.data.modLoad.baseAddress = addr(1, 0x10000000);
    Bytes wire = encode([&](auto& s) { return s.streamOut_LogEvent(&ev); });
    EXPECT_EQ(wire.size(), 12u + 1024 + 4 + 16);
    DbkLogEvent b{};
    ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_LogEvent(&b); }).consumedAll);
    EXPECT_EQ(b.structSize, DBK_LOG_EVENT_SIZE);
    EXPECT_STREQ(b.data.modLoad.modName, "c:\\app\\lib.dll");
    EXPECT_EQ(b.data.modLoad.hasDbgInfo, 1);
    EXPECT_TRUE(sameAddr(b.data.modLoad.baseAddress, ev.data.modLoad.baseAddress));

    DbkLogEvent ps{};
    ps.evTy = DbkEv_PROC_EXIT;
    std::strcpy(ps.data.procExit.exePath, "c:\\app\\a.exe");
    ps.data.procExit.primaryThreadId = 77;
    wire = encode([&](auto& s) { return s.streamOut_LogEvent(&ps); });
    EXPECT_EQ(wire.size(), 12u + 1028);
    ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_LogEvent(&b); }).consumedAll);
    EXPECT_STREQ(b.data.procExit.exePath, "c:\\app\\a.exe");
    EXPECT_EQ(b.data.procExit.primaryThreadId, 77);

    for (uint32_t ty : {uint32_t(DbkEv_ODS), uint32_t(DbkEv_MOD_UNLOAD), uint32_t(DbkEv_SYSTEM_OUTPUT),
                        uint32_t(DbkEv_SYSTEM_ERROR)}) {
        DbkLogEvent t{};
        t.evTy = DbkEvTy_t(ty);
        std::strcpy(t.data.odsEv.odsStr, "hello");
        wire = encode([&](auto& s) { return s.streamOut_LogEvent(&t); });
        EXPECT_EQ(wire.size(), 12u + 1024);
        DbkLogEvent t2{};
        ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_LogEvent(&t2); }).consumedAll);
        EXPECT_STREQ(t2.data.odsEv.odsStr, "hello");
    }

    DbkLogEvent wm{};
    wm.evTy = DbkEv_WM_SENT;
    wm.data.wmEv = {1, reinterpret_cast<DbkHWND>(uintptr_t(0x30042)), 0x111, 0x55, -3};
    wire = encode([&](auto& s) { return s.streamOut_LogEvent(&wm); });
    EXPECT_EQ(wire, cat({le({0x400, 0, 0}), le({1, 0x30042, 0x111, 0x55, 0xFFFFFFFD})}));
    DbkLogEvent wm2{};
    ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_LogEvent(&wm2); }).consumedAll);
    EXPECT_EQ(wm2.data.wmEv.hWnd, wm.data.wmEv.hWnd);
    EXPECT_EQ(wm2.data.wmEv.lParam, -3);
}

TEST(RecordCodecRoundTrip, ThreadOsInfo) {
    DbkExceptDebugInfo32 x{};
    x.ExceptionRecord.ExceptionCode = 0xC0000005;
    x.ExceptionRecord.ExceptionAddress = 0x401234;
    x.ExceptionRecord.NumberParameters = 2;
    x.ExceptionRecord.ExceptionInformation[1] = 0xBAD;
    x.dwFirstChance = 1;
    DbkThreadOsInfo w32{};
    w32.threadTy = ThreadOsInfoTy_WIN32;
    w32.threadId = 5;
    w32.os.win32.threadExceptInfo = &x;
    w32.os.win32.isBlocked = 1;  // does not travel
    Bytes wire = encode([&](auto& s) { return s.streamOut_threadOsInfo(&w32); });
    EXPECT_EQ(wire.size(), 16u + 84);
    StringPool pool;
    DbkThreadOsInfo b;
    std::memset(&b, 0x77, sizeof b);
    ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_threadOsInfo(&b, pool); }).consumedAll);
    ASSERT_NE(b.os.win32.threadExceptInfo, nullptr);
    EXPECT_EQ(std::memcmp(b.os.win32.threadExceptInfo, &x, 84), 0);
    EXPECT_EQ(b.os.win32.isBlocked, 0);

    DbkThreadOsInfo w64{};
    w64.threadTy = ThreadOsInfoTy_WIN64;
    w64.threadId = 6;
    w64.os.win64.threadHandle = 0x1234567890ull;
    w64.os.win64.stackStart = 0x7FF000000000ull;
    w64.os.win64.stackEnd = 0x7FF000100000ull;
    w64.os.win64.exceptionCode = 0x80000003;
    w64.os.win64.exceptionAddress = addr(3, 0x1000, 0x7FF);
    w64.os.win64.numberParameters = 15;
    for (int i = 0; i < 15; ++i) w64.os.win64.exceptionInformation[i] = 0x100000000ull * i + i;
    wire = encode([&](auto& s) { return s.streamOut_threadOsInfo(&w64); });
    EXPECT_EQ(wire.size(), 8u + 24 + 4 + 16 + 4 + 120);
    ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_threadOsInfo(&b, pool); }).consumedAll);
    EXPECT_EQ(std::memcmp(&b, &w64, sizeof b), 0);

    DbkThreadOsInfo other{};
    other.threadTy = ThreadOsInfoTy_WMC;
    other.threadId = 9;
    EXPECT_EQ(encode([&](auto& s) { return s.streamOut_threadOsInfo(&other); }), le({3, 9}));
}

TEST(RecordCodecRoundTrip, ArraysAndExceptionEvents) {
    DbkOsProcInfo procs[2] = {{"a.exe", 10, DbkProcTy_t(1)}, {nullptr, 11, DbkProcTy_t(2)}};
    Bytes wire = encode([&](auto& s) { return s.streamOut_DbkOsProcInfo(3, 2, procs); });
    EXPECT_EQ(wire, cat({le({6}), text("a.exe"), le({10, 1}), le({1}), Bytes{0}, le({11, 2})}));
    StringPool pool;
    DbkOsProcInfo p2[3] = {};
    ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_DbkOsProcInfo(3, 2, p2, pool); }).consumedAll);
    EXPECT_STREQ(p2[0].exePath, "a.exe");
    EXPECT_STREQ(p2[1].exePath, "");
    EXPECT_EQ(p2[1].procTy, 2u);

    DbkFuncEntry funcs[1] = {{"Main", addr(1, 0x401000), 0x80, 3}};
    wire = encode([&](auto& s) { return s.streamOut_DbkFuncEntry(1, 1, funcs); });
    DbkFuncEntry f2[1] = {};
    ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_DbkFuncEntry(1, 1, f2, pool); }).consumedAll);
    EXPECT_STREQ(f2[0].name, "Main");
    EXPECT_TRUE(sameAddr(f2[0].addr, funcs[0].addr));
    EXPECT_EQ(f2[0].size, 0x80u);
    EXPECT_EQ(f2[0].flags, 3u);

    DbkCompUnit units[1] = {{"unit1", 4, 7, 9}};
    wire = encode([&](auto& s) { return s.streamOut_DbkCompUnit(1, 1, units); });
    EXPECT_EQ(wire, cat({le({6}), text("unit1"), le({4, 7, 9})}));
    DbkCompUnit u2[1] = {};
    ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_DbkCompUnit(1, 1, u2, pool); }).consumedAll);
    EXPECT_STREQ(u2[0].compUnitName, "unit1");
    EXPECT_EQ(u2[0].indexOfLastSourceFile, 9);

    DbkCompUnitEntry entries[1] = {{"e", {1, 2, 3}}};
    wire = encode([&](auto& s) { return s.streamOut_DbkCompUnitEntry(2, 1, entries); });
    DbkCompUnitEntry e2[2] = {};
    ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_DbkCompUnitEntry(2, 1, e2, pool); }).consumedAll);
    EXPECT_STREQ(e2[0].name, "e");
    EXPECT_EQ(e2[0].words[2], 3u);

    uint32_t words[3] = {5, 6, 7};
    wire = encode([&](auto& s) { return s.streamOut_Words(4, 3, words); });
    EXPECT_EQ(wire, le({5, 6, 7}));
    uint32_t w2[4] = {};
    ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_Words(4, 3, w2); }).consumedAll);
    EXPECT_EQ(w2[2], 7u);

    // Nothing at all when the request's maximum is 0.
    EXPECT_TRUE(encode([&](auto& s) { return s.streamOut_DbkOsProcInfo(0, 0, procs); }).empty());

    DbkXEvInfo_t xe{DbkXEvBkPtTy_t(3), DbkXEvLang_t(1), addr(1, 0x402000), addr(1, 0x900000), "EAccessViolation"};
    wire = encode([&](auto& s) { return s.streamOut_DbkXEvInfo(&xe); });
    EXPECT_EQ(wire.size(), 8u + 32 + 4 + 17);
    DbkXEvInfo_t xe2{};
    ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_DbkXEvInfo(&xe2, pool); }).consumedAll);
    EXPECT_EQ(xe2.evType, 3u);
    EXPECT_TRUE(sameAddr(xe2.evObject, xe.evObject));
    EXPECT_STREQ(xe2.evTypeName, "EAccessViolation");
}

TEST(RecordCodecRoundTrip, ScopeItemsTravelWithScopeIds) {
    // A 64-bit kernel's handle keeps its high half in the map; only the id travels.
    const uintptr_t handle = uintptr_t(UINTPTR_MAX > 0xFFFFFFFFu ? 0x7FF600000ABCull : 0xABCull);
    DbkScopeItemInfo items[2] = {{1, 2, const_cast<char*>("i"), const_cast<char*>("3"), const_cast<char*>("int"),
                                  addr(5, 1, 0x6000001, 4), DbkScope(handle), 0x4000001},
                                 {2, 2, nullptr, nullptr, nullptr, addr(5, 1, 0x6000001, 8), nullptr, 0}};
    FakeScopeMap scopes;
    Bytes wire = encode([&](auto& s) { return s.streamOut_DbkScopeItemInfo(2, 2, items, scopes); });
    ASSERT_EQ(scopes.idToHandle.size(), 1u);
    EXPECT_EQ(scopes.idToHandle[101], handle);
    StringPool pool;
    DbkScopeItemInfo b[2] = {};
    ASSERT_TRUE(decode(wire, [&](auto& s) { return s.streamIn_DbkScopeItemInfo(2, 2, b, pool); }).consumedAll);
    EXPECT_EQ(uintptr_t(b[0].scope), 101u);
    EXPECT_EQ(b[1].scope, nullptr);
    EXPECT_STREQ(b[0].typeName, "int");
    EXPECT_EQ(b[0].token, 0x4000001u);
    EXPECT_TRUE(sameAddr(b[1].addr, items[1].addr));
    // A second time the same handle gets a new id.
    encode([&](auto& s) { return s.streamOut_DbkScopeItemInfo(2, 1, items, scopes); });
    EXPECT_EQ(scopes.idToHandle.size(), 2u);
}

// ---- refused records

TEST(RecordCodecRefusal, OptionCodesOutsideTheTable) {
    for (uint32_t code : {2u, 3u, 14u, 17u, 22u, 0x100u}) {
        SCOPED_TRACE(code);
        AssertCapture cap;
        DbkOption o{};
        o.optionCode = DbkOption_t(code);
        auto* mem = new MemoryStream;
        RDBGSocketStream s(mem);
        EXPECT_FALSE(s.streamOut_DbkOption(&o));
        s.flush();
        EXPECT_TRUE(mem->written.empty());
        // A caller's code is refused without an assertion: the request is dropped before it leaves.
        EXPECT_TRUE(cap.messages.empty());

        StringPool pool;
        DbkOption b{};
        EXPECT_FALSE(decode(le({code, 1}), [&](auto& s) { return s.streamIn_DbkOption(&b, pool); }).ok);
        ASSERT_EQ(cap.messages.size(), 1u);
        EXPECT_NE(cap.messages[0].text.find("streamIn_DbkOption - invalid option"), std::string::npos);
    }
}

TEST(RecordCodecRefusal, KindsOutsideTheirTables) {
    AssertCapture cap;
    StringPool pool;
    auto lastText = [&] { return cap.messages.empty() ? std::string() : cap.messages.back().text; };

    DbkOption ev{};
    ev.optionCode = DbkProcOpt_EVALUATOR_OPTION;
    ev.optionSetting.evaluatorOpt.kind = EvaluatorOptionKind_t(2);
    auto* mem = new MemoryStream;
    {
        RDBGSocketStream s(mem);
        EXPECT_FALSE(s.streamOut_DbkOption(&ev));
    }
    EXPECT_TRUE(cap.messages.empty());
    DbkOption b{};
    EXPECT_FALSE(decode(le({10, 2}), [&](auto& s) { return s.streamIn_DbkOption(&b, pool); }).ok);
    EXPECT_NE(lastText().find("streamIn_DbkOption - invalid evaluator opt kind"), std::string::npos);

    DbkErrInfo e{};
    e.errInfoTy = 10;
    {
        RDBGSocketStream s(new MemoryStream);
        EXPECT_FALSE(s.streamOut_DbkErrInfo(&e, nullptr));
    }
    EXPECT_NE(lastText().find("streamOut_DbkErrInfo - invalid info type"), std::string::npos);
    EXPECT_FALSE(decode(le({3, 1, 10, 0}), [&](auto& s) { return s.streamIn_DbkErrInfo(&e, nullptr, pool); }).ok);
    EXPECT_NE(lastText().find("streamIn_DbkErrInfo - invalid info type"), std::string::npos);

    // An inspector that has no object in the table cannot travel, nor an id the table lacks.
    FakeObjMgr objs;
    e.errInfoTy = DbkErrInfoTy_INSPECT_RESULT;
    e.errInfo.inspectResultInfo.insp = reinterpret_cast<IDbkInspect*>(&objs);
    {
        RDBGSocketStream s(new MemoryStream);
        EXPECT_FALSE(s.streamOut_DbkErrInfo(&e, &objs));
    }
    EXPECT_NE(lastText().find("\"rsInsp\""), std::string::npos);
    EXPECT_FALSE(decode(le({3, 1, 5, 0, 99}), [&](auto& s) { return s.streamIn_DbkErrInfo(&e, &objs, pool); }).ok);
    EXPECT_NE(lastText().find("\"insp\""), std::string::npos);

    for (uint32_t ty : {uint32_t(DbkEv_OLE_CROSSPROC_CLIENT_START), uint32_t(DbkEv_ORB)}) {
        DbkLogEvent le1{};
        le1.evTy = DbkEvTy_t(ty);
        {
            RDBGSocketStream s(new MemoryStream);
            EXPECT_FALSE(s.streamOut_LogEvent(&le1));
        }
        EXPECT_NE(lastText().find("streamOut_LogEvent - unsupported event type"), std::string::npos);
        EXPECT_FALSE(decode(le({ty, 0, 0}), [&](auto& s) { return s.streamIn_LogEvent(&le1); }).ok);
        EXPECT_NE(lastText().find("streamIn_LogEvent - unsupported event type"), std::string::npos);
    }

    RegState r{};
    r.cpuTy = DbkCpu_JAVA;
    {
        RDBGSocketStream s(new MemoryStream);
        EXPECT_FALSE(s.streamOut_RegState(&r));
    }
    EXPECT_NE(lastText().find("RDBGSocketStream::streamOut_RegState"), std::string::npos);
    EXPECT_FALSE(decode(le({3}), [&](auto& s) { return s.streamIn_RegState(&r); }).ok);
    EXPECT_NE(lastText().find("RDBGSocketStream::streamIn_RegState"), std::string::npos);

    DbkScopeItemInfo item{};
    item.addr = addr(DAF_32, 0x1000);
    FakeScopeMap scopes;
    {
        RDBGSocketStream s(new MemoryStream);
        EXPECT_FALSE(s.streamOut_DbkScopeItemInfo(1, 1, &item, scopes));
    }
    EXPECT_NE(lastText().find("addr.form == DAF_WMCIL"), std::string::npos);
    Bytes wire =
        cat({le({1, 2}), le({1}), Bytes{0}, le({1}), Bytes{0}, le({1}), Bytes{0}, le({1, 0x1000, 0, 0, 0, 0})});
    cap.messages.clear();
    EXPECT_FALSE(decode(wire, [&](auto& s) { return s.streamIn_DbkScopeItemInfo(1, 1, &item, pool); }).ok);
    EXPECT_NE(lastText().find("addr.form == DAF_WMCIL"), std::string::npos);
}

TEST(RecordCodecRefusal, MoreRecordsThanTheRequestAllows) {
    AssertCapture cap;
    DbkOsProcInfo procs[3] = {};
    {
        auto* mem = new MemoryStream;
        RDBGSocketStream s(mem);
        EXPECT_FALSE(s.streamOut_DbkOsProcInfo(2, 3, procs));
        s.flush();
        EXPECT_TRUE(mem->written.empty());
    }
    ASSERT_EQ(cap.messages.size(), 1u);
    EXPECT_NE(cap.messages[0].text.find("nCopied <= nMax"), std::string::npos);
    StringPool pool;
    // The count comes from the peer's reply: a reader whose array holds two refuses a third.
    Bytes three = cat({le({1}), Bytes{0}, le({0, 0}), le({1}), Bytes{0}, le({0, 0}), le({1}), Bytes{0}, le({0, 0})});
    EXPECT_FALSE(decode(three, [&](auto& s) { return s.streamIn_DbkOsProcInfo(2, 3, procs, pool); }).ok);
    uint32_t words[2];
    EXPECT_FALSE(decode(le({1, 2, 3}), [&](auto& s) { return s.streamIn_Words(2, 3, words); }).ok);
    EXPECT_FALSE(decode(le({1}), [&](auto& s) { return s.streamIn_Words(2, -1, words); }).ok);
}

// ---- hostile input

TEST(RecordCodecHostile, OversizedAndMalformedLengths) {
    AssertCapture cap;
    StringPool pool;
    auto readString = [&](const Bytes& wire) {
        return decode(wire, [&](auto& s) { return s.streamIn_String(pool) != nullptr; }).ok;
    };
    EXPECT_FALSE(readString(le({0})));
    EXPECT_NE(cap.messages.back().text.find("\"len>0\""), std::string::npos);
    EXPECT_FALSE(readString(cat({le({0x7FFFFFFF}), Bytes{'a', 'b'}})));
    EXPECT_FALSE(readString(cat({le({0xFFFFFFFF}), Bytes{'a'}})));
    EXPECT_FALSE(readString(cat({le({3}), Bytes{'a', 'b', 'c'}})));  // no terminator
    EXPECT_TRUE(readString(cat({le({3}), Bytes{'a', 'b', 0}})));

    DbkEnvBlock env{};
    auto readEnv = [&](const Bytes& wire) {
        return decode(wire, [&](auto& s) { return s.streamIn_DbkEnvBlock(&env, pool); }).ok;
    };
    EXPECT_FALSE(readEnv(le({1, 0})));
    EXPECT_FALSE(readEnv(le({1, 0x7FFFFFFF, 0})));
    EXPECT_FALSE(readEnv(le({1, 0x80000001, 0})));
    EXPECT_FALSE(readEnv(cat({le({1, 3}), Bytes{'A', 0, '=', 0, 0, 0}})));  // run not closed
    EXPECT_TRUE(readEnv(cat({le({0, 1}), Bytes{0, 0}})));

    DbkOption o{};
    EXPECT_FALSE(decode(le({6, 1, 0x7FFFFFFF, 1, 2}), [&](auto& s) { return s.streamIn_DbkOption(&o, pool); }).ok);
    EXPECT_FALSE(decode(le({6, 1, 0xFFFFFFFF, 1, 2}), [&](auto& s) { return s.streamIn_DbkOption(&o, pool); }).ok);

    // A text field of the event log ends inside its field whatever arrives.
    DbkLogEvent ev{};
    Bytes ods = cat({le({1, 0, 0}), Bytes(1024, 'x')});
    ASSERT_TRUE(decode(ods, [&](auto& s) { return s.streamIn_LogEvent(&ev); }).ok);
    EXPECT_EQ(std::strlen(ev.data.odsEv.odsStr), 1023u);
}

// Every proper prefix of a well-formed record fails the read without touching memory it does not own.
TEST(RecordCodecHostile, TruncatedRecordsFail) {
    AssertCapture cap;
    FakeObjMgr objs;
    int inspector;
    objs.objs.emplace_back(3, &inspector);
    DbkExceptDebugInfo32 x{};
    DbkThreadOsInfo w32{};
    w32.threadTy = ThreadOsInfoTy_WIN32;
    w32.os.win32.threadExceptInfo = &x;
    DbkThreadOsInfo w64{};
    w64.threadTy = ThreadOsInfoTy_WIN64;
    DbkErrInfo eval{};
    eval.errInfoTy = DbkErrInfoTy_EVAL_RESULT;
    eval.errInfo.evalResultInfo.exprStr = const_cast<char*>("a.b");
    DbkErrInfo member{};
    member.errInfoTy = DbkErrInfoTy_INSPECT_MEMBER_RESULT;
    DbkErrInfo insp{};
    insp.errInfoTy = DbkErrInfoTy_INSPECT_RESULT;
    insp.errInfo.inspectResultInfo.insp = reinterpret_cast<IDbkInspect*>(&inspector);
    DbkExcptRange_t ranges[2] = {{1, 2}, {3, 4}};
    DbkOption opt{};
    opt.optionCode = DbkProcOpt_STOP_ON_1STCHANCE_EXCPT;
    opt.optionSetting.stopOn1stChanceExcpt = {1, 2, ranges};
    DbkOption evalOpt{};
    evalOpt.optionCode = DbkProcOpt_EVALUATOR_OPTION;
    evalOpt.optionSetting.evaluatorOpt.searchPath = const_cast<char*>("p");
    DbkLogEvent modLoad{};
    modLoad.evTy = DbkEv_MOD_LOAD;
    DbkLogEvent wm{};
    wm.evTy = DbkEv_WM_SENT;
    RegState regs{};
    regs.cpuTy = DbkCpu_AMD64;
    DbkXEvInfo_t xev{};
    DbkEnvChar vars[] = {'A', '=', '1', 0, 0};
    DbkEnvBlock env{1, vars};
    DbkFuncEntry funcs[2] = {{"f", {}, 1, 2}, {"g", {}, 3, 4}};
    DbkScopeItemInfo items[1] = {{1, 1, nullptr, nullptr, nullptr, addr(5, 1), 0, 0}};
    FakeScopeMap scopes;

    struct Case {
        const char* name;
        std::function<bool(RDBGSocketStream&)> out;
        std::function<bool(RDBGSocketStream&, StringPool&)> in;
    };
    DbkThreadOsInfo ti;
    DbkErrInfo ei;
    DbkOption oi;
    DbkLogEvent li;
    RegState ri;
    DbkXEvInfo_t xi;
    DbkEnvBlock envi;
    DbkFuncEntry fi[2];
    DbkScopeItemInfo si[1];
    Case cases[] = {
        {"thread32", [&](auto& s) { return s.streamOut_threadOsInfo(&w32); },
         [&](auto& s, auto& p) { return s.streamIn_threadOsInfo(&ti, p); }},
        {"thread64", [&](auto& s) { return s.streamOut_threadOsInfo(&w64); },
         [&](auto& s, auto& p) { return s.streamIn_threadOsInfo(&ti, p); }},
        {"evalResult", [&](auto& s) { return s.streamOut_DbkErrInfo(&eval, &objs); },
         [&](auto& s, auto& p) { return s.streamIn_DbkErrInfo(&ei, &objs, p); }},
        {"memberResult", [&](auto& s) { return s.streamOut_DbkErrInfo(&member, &objs); },
         [&](auto& s, auto& p) { return s.streamIn_DbkErrInfo(&ei, &objs, p); }},
        {"inspectResult", [&](auto& s) { return s.streamOut_DbkErrInfo(&insp, &objs); },
         [&](auto& s, auto& p) { return s.streamIn_DbkErrInfo(&ei, &objs, p); }},
        {"rangeOption", [&](auto& s) { return s.streamOut_DbkOption(&opt); },
         [&](auto& s, auto& p) { return s.streamIn_DbkOption(&oi, p); }},
        {"evalOption", [&](auto& s) { return s.streamOut_DbkOption(&evalOpt); },
         [&](auto& s, auto& p) { return s.streamIn_DbkOption(&oi, p); }},
        {"modLoad", [&](auto& s) { return s.streamOut_LogEvent(&modLoad); },
         [&](auto& s, auto&) { return s.streamIn_LogEvent(&li); }},
        {"wmSent", [&](auto& s) { return s.streamOut_LogEvent(&wm); },
         [&](auto& s, auto&) { return s.streamIn_LogEvent(&li); }},
        {"regs64", [&](auto& s) { return s.streamOut_RegState(&regs); },
         [&](auto& s, auto&) { return s.streamIn_RegState(&ri); }},
        {"xev", [&](auto& s) { return s.streamOut_DbkXEvInfo(&xev); },
         [&](auto& s, auto& p) { return s.streamIn_DbkXEvInfo(&xi, p); }},
        {"env", [&](auto& s) { return s.streamOut_DbkEnvBlock(&env); },
         [&](auto& s, auto& p) { return s.streamIn_DbkEnvBlock(&envi, p); }},
        {"funcs", [&](auto& s) { return s.streamOut_DbkFuncEntry(2, 2, funcs); },
         [&](auto& s, auto& p) { return s.streamIn_DbkFuncEntry(2, 2, fi, p); }},
        {"scopeItems", [&](auto& s) { return s.streamOut_DbkScopeItemInfo(1, 1, items, scopes); },
         [&](auto& s, auto& p) { return s.streamIn_DbkScopeItemInfo(1, 1, si, p); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes wire = encode(c.out);
        {
            StringPool pool;
            ASSERT_TRUE(decode(wire, [&](auto& s) { return c.in(s, pool); }).consumedAll);
        }
        for (size_t n = 0; n < wire.size(); ++n) {
            StringPool pool;
            Bytes cut(wire.begin(), wire.begin() + long(n));
            EXPECT_FALSE(decode(cut, [&](auto& s) { return c.in(s, pool); }).ok) << "prefix " << n;
        }
    }
}

}  // namespace
