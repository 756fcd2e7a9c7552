// The native process's small queries: whether an evaluator host is busy, and the address
// conversion it does not need; both refused once the session is aborted.
#include <gtest/gtest.h>

#include "W32BkPtFixtures.h"

TEST_F(W32BkPtTest, EvaluatorBusyMaskAndAddressConversion) {
    BOOL mask = 7;
    EXPECT_EQ(proc->isEvaluatorBusy(&mask), S_OK);
    EXPECT_EQ(mask, 0) << "an idle host";
    eval->_isBusy = true;
    EXPECT_EQ(proc->isEvaluatorBusy(&mask), S_OK);
    EXPECT_EQ(mask, 1) << "a host in the middle of a request";

    DbkProcAddr_t in{}, out{};
    in.form = DAF_32;
    in.u.a32.off = 0x401000;
    out.u.a32.off = 0x1234;
    EXPECT_EQ(proc->convertAddr(&in, &out), S_OK);
    EXPECT_EQ(out.u.a32.off, 0x1234u) << "nothing is converted";

    session->sessionAbort = true;
    mask = 7;
    EXPECT_EQ(uint32_t(proc->isEvaluatorBusy(&mask)), 0xE000001Au);
    EXPECT_EQ(mask, 7);
    EXPECT_EQ(uint32_t(proc->convertAddr(&in, &out)), 0xE000001Au);
    session->sessionAbort = false;
    eval->_isBusy = false;
}
