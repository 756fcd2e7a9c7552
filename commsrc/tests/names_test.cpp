#include <gtest/gtest.h>

#include <string>

#include "AssertCapture.h"
#include "DbkNames.h"

namespace {

TEST(Names, TablesAndFallbacks) {
    struct Case {
        const char* (*fn)(int);
        int v;
        const char* name;
    } cases[] = {
        {hndlrStateStr, 0, "UNINITIALIZED"},
        {hndlrStateStr, 3, "COMPLETED"},
        {hndlrStateStr, 4, "UNKNOWN Handler State"},
        {errInfoTyStr, 3, "MODIFY_RESUL"},
        {errInfoTyStr, 9, "INSPECT_CHANGE_VALUE_RESULT"},
        {errInfoTyStr, 10, "UNKNOWN_ERR_INFO_TY"},
        {dbkErrStr, 0, "NO_ERROR"},
        {dbkErrStr, 26, "NOT_CONNECTED"},
        {dbkErrStr, 29, "REMOTE_MISMATCH"},
        {dbkErrStr, 30, "UNKNOWN_ERROR_CODE"},
        {dbkErrStr, -1, "UNKNOWN_ERROR_CODE"},
        {threadStateStr, 3, "DbkTState_NONE"},
        {threadStateStr, 4, "UNKNOWN thread state"},
        {contValStr, 5, "NOT_SET"},
        {contValStr, 6, "UNKNOWN_CONTVAL_VAL"},
        {evalTypeStr, 7, "C#_MSIL"},
        {evalTypeStr, 9, "UNKNOWN_EVALUATOR"},
        {evalOpStr, 12, "INSPECT_CHANGE_VALUE"},
        {evalOpStr, 13, "UNKNOWN_EVALOP"},
        {xxEvStr, 8, "UNEXPECTED"},
        {xxEvStr, 9, "UNKNOWN_XEV"},
        {xxLangStr, 4, "JAVA"},
        {xxLangStr, 5, "UNKNOWN_XLANG"},
        {evalOptStr, 1, "EOK_SRC_PATH"},
        {evalOptStr, 2, "EOK_UNKNOWN"},
        {dbgEvBaseStr, 3, "DbgEv_HNDLR_COMPLETION"},
        {dbgEvBaseStr, 4, "UNKNOWN DbgEv Type"},
        {dbgEvStr, 3, "DbgEv_HNDLR_COMPLETION"},
        {dbgEvStr, 4, "DbgEv_WMC_PROC_START"},
        {dbgEvStr, 25, "DbgEv_WMC_NAME_CHANGE"},
        {dbgEvStr, 26, "UNKNOWN DbgEvent Type"},
        {hndlrOpStr, 0, "EVAL32_CALL"},
        {hndlrOpStr, 15, "DEBUG_EXCEPTION_UNKNOWN"},
        {hndlrOpStr, 16, "UNKNOWN Hndlr Op"},
        {wmcOsEvStr, 0, "CREATE_PROCESS"},
        {wmcOsEvStr, 29, "NONE"},
        {wmcOsEvStr, 30, "UNKNOWN WMC OS Event Type"},
        {pcsCmdStr, 0, "NONE"},
        {pcsCmdStr, 38, "EVENT_READY"},
        {pcsCmdStr, 42, "APP_DOM_INFO"},
        {pcsCmdStr, 43, "UNKNOWN PCS cmd"},
        {valIAggrStr, 3, "Aggr_BOXED"},
        {valIAggrStr, 4, "UNKNOWN ValI aggr type"},
        {valIRuleStr, 6, "FROM_CALL"},
        {valIRuleStr, 7, "UNKNOWN ValI rule type"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.fn(c.v), c.name) << c.v;
}

TEST(Names, ChainReasonTakesTheLowestBit) {
    EXPECT_STREQ(chainReasonStr(0), "CHAIN_NONE");
    EXPECT_STREQ(chainReasonStr(1), "CHAIN_CLASS_INIT");
    EXPECT_STREQ(chainReasonStr(0x6), "CHAIN_EXCEPTION_FILTER");
    EXPECT_STREQ(chainReasonStr(0x800), "CHAIN_FUNC_EVAL");
    EXPECT_STREQ(chainReasonStr(0x1000), "CHAIN_UNKNOWN");
}

TEST(Names, RetValText) {
    struct Case {
        DbkResult w;
        const char* text;
    } cases[] = {
        {0x00000000, "OK"},
        {0x20000000, "OK"},
        {0x60000005, "DEFERRED count 5\n"},
        {0x40000005, "DEFERRED count 0\n"},
        {0x80000000, "!unknown!"},
        {0xE001001A, "ERR detailed 1 code NOT_CONNECTED"},
        {0xE000001A, "ERR detailed 0 code NOT_CONNECTED"},
        {0xC001001A, "ERR detailed 0 code NOT_CONNECTED"},
        {0xE0010024, "ERR detailed 1 code UNKNOWN_ERROR_CODE"},
    };
    for (const auto& c : cases) EXPECT_STREQ(retValToStr(DbkRetVal(c.w)), c.text) << std::hex << c.w;
}

TEST(Names, FlagSets) {
    EXPECT_STREQ(whyStoppedStr(0), "");
    EXPECT_STREQ(whyStoppedStr(0x5), "TINIT|AT_BP");
    EXPECT_STREQ(whyStoppedStr(0x300000 | 0x100), "1STCHANCE|MDA_NOTIFY|IDE_FROZEN");
    EXPECT_STREQ(whyStoppedStr(0x400000), "");

    const DbkDebugFlagDesc table[] = {{1, "ONE"}, {2, "TWO"}, {4, "FOUR"}, {0, nullptr}};
    char buf[8];
    EXPECT_STREQ(dbkDebugFlagsStr(buf, sizeof buf, 7, table), "ONE|TWO");
    EXPECT_STREQ(dbkDebugFlagsStr(buf, 6, 7, table), "ONE|T");
    EXPECT_STREQ(dbkDebugFlagsStr(buf, sizeof buf, 4, table), "FOUR");

    AssertCapture cap;
    dbkDebugFlagsCheck(13, table);  // "ONE|TWO|FOUR|" fits
    EXPECT_TRUE(cap.messages.empty());
    dbkDebugFlagsCheck(12, table);
    EXPECT_EQ(cap.conditions(), std::vector<std::string>{"bufLen >= n"});
}

}  // namespace
