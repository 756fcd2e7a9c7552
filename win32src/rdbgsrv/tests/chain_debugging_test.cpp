// Remote debugging of a real Win64 process along the whole chain: this test (the kernel client)
// → TCP → the listener started by tarnserver's Debug → its worker with the root kernel → the root
// session's Win64 route → the Win64 kernel host fixture (the listener serving brevkern64 on port
// 64448) → brevkern64 with brevsrv64 → the debuggee dbgee_chain.exe. No kernel is scripted.
#include "ChainTest.h"

namespace {

class ChainDebugging : public ChainTest {};

TEST_F(ChainDebugging, AWin64ProgramStopsAtItsFirstAddressAndIsTerminated) {
    std::string path = folder + "dbgee_chain.exe";
    DbkProcId_t pid = 0;
    HRESULT hr = kernel->createProcess(&pid, &procClient, DbkHostId_local, path.data(), nullptr, nullptr, nullptr,
                                       nullptr, nullptr, DbkDebugAs_WIN64_NATIVE);
    ASSERT_EQ(hr, S_OK) << traces();
    EXPECT_NE(pid, 0u);
    ASSERT_TRUE(pumpUntil([&] { return procClient.firstStops > 0; })) << events() << traces();
    std::string stopped = "thread " + std::to_string(unsigned(DbkThreadEv_STOP));
    ASSERT_TRUE(pumpUntil([&] { return events().find(stopped) != std::string::npos; })) << events() << traces();
    // The first thread is announced and created before the stop at the first address; the image
    // comes next, then the thread's stop.
    EXPECT_EQ(events(), "new thread\nthread " + std::to_string(unsigned(DbkThreadEv_CREATE)) +
                            "\nfirst address\nmodule " + path + "\n" + stopped + "\n");

    // The process proxy the client made for createProcess.
    auto* proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(2));
    ASSERT_NE(proc, nullptr);
    HRESULT ended = proc->terminate(FALSE);
    EXPECT_TRUE(SUCCEEDED(ended)) << std::hex << ended;
    EXPECT_TRUE(pumpUntil([&] { return procClient.gone > 0; })) << events() << traces();
}

}  // namespace
