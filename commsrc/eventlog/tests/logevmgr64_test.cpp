// The Win64 kernel's build of the log: its process-exit record carries no thread.
#include <gtest/gtest.h>

#include "LogFixtures.h"

namespace {

using Win64EventLog = LogTestBase;

TEST_F(Win64EventLog, ProcessExitCarriesThreadZero) {
    proc->_createPath = strdup("C:\\x64\\prog.exe");
    proc->log.procExitEv();
    DbkLogEvent ev = pop();
    EXPECT_EQ(ev.evTy, DbkEv_PROC_EXIT);
    EXPECT_EQ(ev.tId, 0u);
    EXPECT_EQ(std::string(ev.data.procExit.exePath), "C:\\x64\\prog.exe");
    EXPECT_EQ(ev.data.procExit.primaryThreadId, 0);
    EXPECT_TRUE(anyContains(linesSinceMark(), "LogEvMgr::procExitEv()"));
    EXPECT_EQ(client.logNotes, 1);
}

}  // namespace
