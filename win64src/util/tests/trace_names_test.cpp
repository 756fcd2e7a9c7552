// Name tables at their ends and past them, exception lines and protection flags.
#include <gtest/gtest.h>

#include <string>

#include "TraceDumps.h"
#include "TraceNames.h"

using namespace w64;

TEST(TraceNames, EachTableNamesItsEndsAndAnswersItsUnknownText) {
    struct Case {
        const char* got;
        const char* want;
    } cases[] = {
        {pCntrlCmdStr(0), "NONE"},
        {pCntrlCmdStr(24), "STEP_ONE_THREAD"},
        {pCntrlCmdStr(14), "CHECK_DR6"},
        {pCntrlCmdStr(25), "UNKNOWN_CMD_CODE"},
        {pidMapProcEvStateStr(0), "ONE_PID"},
        {pidMapProcEvStateStr(2), "NONE"},
        {pidMapProcEvStateStr(3), "UNKNOWN_PROC_EVENT_STATE"},
        {osContStr(1), "OSCont_SINGLE_STEP"},
        {osContStr(3), "UNKNOWN_OS_CONT_VAL"},
        {memProtStr(1), "OS(PAGE)"},
        {memProtStr(3), "UNKNOWN_MEM_PROT"},
        {dbgEvStr(4), "DbgEv_WIN64_PROC_START"},
        {dbgEvStr(14), "DbgEv_WIN64_OS_EVENT"},
        {dbgEvStr(15), "UNKNOWN DbgEvent Type"},
        {dbgEvStr(-1), "UNKNOWN DbgEvent Type"},
        {hndlrOpStr(22), "PROC_EXEC"},
        {hndlrOpStr(23), "UNKNOWN Handler Op"},
        {dbgEvName(1), "EXCEPTION_EVENT"},
        {dbgEvName(9), "RIP_EVENT"},
        {dbgEvName(0), "UNKNOWN_EVENT"},
        {dbgEvName(10), "UNKNOWN_EVENT"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.got, c.want);
}

TEST(TraceNames, ProtectionFlagsJoinTheSetNames) {
    EXPECT_STREQ(mmProtStr(0), "PROT_NONE");
    EXPECT_STREQ(mmProtStr(MmProt_READ | MmProt_EXEC), "PROT_READ|PROT_EXEC");
    EXPECT_STREQ(mmProtStr(7), "PROT_READ|PROT_WRITE|PROT_EXEC");
}

TEST(TraceNames, ExceptionLinesNameTheKindAndTheAddress) {
    struct Case {
        uint32_t code;
        uint32_t nParams;
        uint64_t p0, p1;
        const char* want;
    } cases[] = {
        {0x80000003, 0, 0, 0, "BREAKPOINT exception at 0x401000"},
        {0xC0000005, 2, 1, 0x10, "EXCEPTION_ACCESS_VIOLATION at 0x401000: write of 0x10"},
        {0xC0000005, 2, 0, 0x20, "EXCEPTION_ACCESS_VIOLATION at 0x401000: read of 0x20"},
        {0xC0000005, 2, 8, 0x30, "EXCEPTION_ACCESS_VIOLATION at 0x401000: other of 0x30"},
        {0x40000005, 0, 0, 0, "EXCEPTION_STATUS_VDM_EVENT"},
        {0xC0000096, 0, 0, 0, "EXCEPTION_PRIV_INSTRUCTION at 0x401000"},
        {0xE06D7363, 0, 0, 0, "UNKNOWN exception code 0xe06d7363"},
    };
    for (const auto& c : cases) {
        char line[160];
        exceptText(line, sizeof line, c.code, 0x401000, c.nParams, c.p0, c.p1);
        EXPECT_STREQ(line, c.want);
    }
}
