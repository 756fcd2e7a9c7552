// The trace lines of internal debug events, by their group.
#include <gtest/gtest.h>

#include "DbgEvent.h"
#include "NatTraceCapture.h"

namespace {

kvn::DbgEvent natOsEvent(uint32_t code) {
    kvn::DbgEvent ev;
    ev.group = kvn::DbgEvent::WIN32_EV;
    ev.evNum = 12;
    ev.code = code;
    ev.pid = 0x1a4;
    ev.tid = 0x2b8;
    return ev;
}

kvn::DbgEvent natException(uint32_t code, uint32_t kind = 0) {
    kvn::DbgEvent ev = natOsEvent(1);
    ev.exceptionCode = code;
    ev.exceptionAddress = 0x401000;
    ev.accessKind = kind;
    ev.accessAddress = 0x10;
    return ev;
}

TEST(NatEventTrace, EachGroupHasItsLine) {
    kvn::DbgEvent reduce;
    reduce.group = kvn::DbgEvent::REDUCE;
    reduce.evNum = 3;
    reduce.oldValue = 2;
    reduce.newValue = 8;
    kvn::DbgEvent advance;
    advance.group = kvn::DbgEvent::ADVANCE;
    advance.evNum = 4;
    advance.handler = reinterpret_cast<const void*>(uintptr_t(0x1234));
    kvn::DbgEvent java = natOsEvent(6);
    java.group = kvn::DbgEvent::JAVA;
    kvn::DbgEvent javaOther = natOsEvent(9);
    javaOther.group = kvn::DbgEvent::JAVA;
    kvn::DbgEvent orb = natOsEvent(24);
    orb.group = kvn::DbgEvent::ORB;

    const struct {
        kvn::DbgEvent ev;
        std::vector<std::string> lines;
    } cases[] = {
        {natOsEvent(3), {"EV num 12 CREATE_PROCESS_DEBUG_EVENT(3) pId 0x1a4 tId 0x2b8"}},
        {natOsEvent(9), {"EV num 12 RIP_EVENT(9) pId 0x1a4 tId 0x2b8"}},
        {natOsEvent(10), {"EV num 12 UNKNOWN_EVENT(10) pId 0x1a4 tId 0x2b8"}},
        {natException(0xC0000005u, 1),
         {"EV num 12 EXCEPTION_DEBUG_EVENT(1) pId 0x1a4 tId 0x2b8",
          "EXCEPTION_ACCESS_VIOLATION at 0x401000: write of 0x10"}},
        {natException(0xC0000005u, 8),
         {"EV num 12 EXCEPTION_DEBUG_EVENT(1) pId 0x1a4 tId 0x2b8",
          "EXCEPTION_ACCESS_VIOLATION at 0x401000: other of 0x10"}},
        {natException(0x80000003u),
         {"EV num 12 EXCEPTION_DEBUG_EVENT(1) pId 0x1a4 tId 0x2b8", "BREAKPOINT exception at 0x401000"}},
        {natException(0xC0000094u),
         {"EV num 12 EXCEPTION_DEBUG_EVENT(1) pId 0x1a4 tId 0x2b8", "EXCEPTION_INT_DIVIDE_BY_ZERO at 0x401000"}},
        {natException(0x40000005u),
         {"EV num 12 EXCEPTION_DEBUG_EVENT(1) pId 0x1a4 tId 0x2b8", "EXCEPTION_STATUS_VDM_EVENT"}},
        {natException(0xE06D7363u),
         {"EV num 12 EXCEPTION_DEBUG_EVENT(1) pId 0x1a4 tId 0x2b8", "UNKNOWN exception code 0xe06d7363"}},
        {reduce, {"EV num 3 REDUCE old 0x2 new 0x8"}},
        {advance, {"EV num 4 ADVANCE evh 0x1234"}},
        {java, {"EV num 12 ty (0x6)JavaEv_THREAD_DELTA ospid 0x1a4 ostid 0x2b8"}},
        {javaOther, {"EV num 12 ty (0x9)UNKNOWN_EVENT ospid 0x1a4 ostid 0x2b8"}},
        {orb, {"EV num 12 BindExceptionOccurred(24) pId 0x1a4 tId 0x2b8"}},
    };
    for (const auto& c : cases) {
        NatTraceCapture capture;
        kvn::DbgEvent::traceEvent(c.ev);
        EXPECT_EQ(capture.lines(), c.lines) << c.lines[0];
    }
}

}  // namespace
