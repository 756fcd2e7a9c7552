// The trace names of kernel values, including the texts of values the tables do not know.
#include <gtest/gtest.h>

#include <string>

#include "NatNames.h"

namespace {

struct NatNameCase {
    const char* (*fn)(int);
    int value;
    const char* text;
};

TEST(NatNames, TablesNameKnownValuesAndFallBackForOthers) {
    const NatNameCase cases[] = {
        {kvn::contValStr, 2, "NO_CONTINUE"},
        {kvn::contValStr, 4, "UNKNOWN_CONTVAL_VAL"},
        {kvn::reduceValStr, 12, "OLE_RPC_EVENT"},
        {kvn::reduceValStr, -1, "UNKNOWN_REDUCE_VAL"},
        {kvn::runDoneStr, 4, "ERROR_COULD_NOT_SET_STMNT_BKPTS"},
        {kvn::runDoneStr, 5, "UNKNOWN_RUN_DONE_VAL"},
        {kvn::tSuspendStr, 4, "EVENTSYMPATHY_AND_SUSPENDED"},
        {kvn::tSuspendStr, 7, "UNKNOWN_SUSPEND_SETTING"},
        {kvn::evalTypeStr, 5, "JAVA_JVMDI,MSIL,CSHARP_MSIL,OSTREL_MSIL,"},
        {kvn::evalTypeStr, 6, "UNKNOWN_EVALUATOR"},
        {kvn::threadStateStr, 2, "BLOCKED"},
        {kvn::threadStateStr, 3, "UNKNOWN_THREAD_STATE"},
        {kvn::errInfoTyStr, 3, "MODIFY_RESUL"},
        {kvn::errInfoTyStr, 7, "UNKNOWN_ERR_INFO_TY"},
        {kvn::orbEvTyStr, 0, "ClientPrepareRequest"},
        {kvn::orbEvTyStr, 24, "BindExceptionOccurred"},
        {kvn::orbEvTyStr, 25, "UNKNOWN ORB Event Type"},
        {kvn::xxdnStr, 6, "XXDNcatchTerminate"},
        {kvn::xxdnStr, 7, "UNKNOWN"},
    };
    for (const NatNameCase& c : cases) EXPECT_STREQ(c.fn(c.value), c.text) << c.value;
}

TEST(NatNames, WhyStoppedJoinsTheBitNamesInBitOrder) {
    const struct {
        uint32_t mask;
        const char* text;
    } cases[] = {
        {0x20002, "STEP_DONE SYMPATHY"},       {0, ""},
        {0x1 | 0x1000, "TINIT FCALL_RETURN "}, {0x2000 | 0x4000, "DbkTStop_INTERP_EVENTDbkTStop_THREAD_EXIT"},
        {0x200000 | 0x400000, "IDE_FROZEN"},  // a bit past the table has no name
    };
    for (const auto& c : cases) EXPECT_STREQ(kvn::whyStoppedStr(c.mask), c.text) << std::hex << c.mask;
}

TEST(NatNames, ResultTextGivesKindCountAndCode) {
    const struct {
        uint32_t rv;
        const char* text;
    } cases[] = {
        {0xE0000013u, "ERR  ret.count 0 ret.errCode 19 "}, {0, "OK  ret.count 0 ret.errCode 0 "},
        {0x20000000u, "OK  ret.count 0 ret.errCode 0 "},   {0x60000007u, "DEFERRED  ret.count 7 ret.errCode 0 "},
        {0x40000007u, "ERR  ret.count 7 ret.errCode 0 "},  // no kernel bit: not the kernel's
        {0x80004005u, "ERR  ret.count 0 ret.errCode 0 "},  {0xE0010004u, "ERR  ret.count 0 ret.errCode 4 "},
    };
    for (const auto& c : cases) EXPECT_STREQ(kvn::retValToStr(c.rv), c.text) << std::hex << c.rv;
}

}  // namespace
