// The debug agent that tarnserver's Debug starts serves only the machine whose client asked for it:
// the listener binds every interface, yet a connection from another address is closed before a byte
// is read (and traced), while the client's own address is served a whole remote kernel session
// over raw sockets, with the scripted kernel named in the server's environment.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "DebugAgentTest.h"
#include "WorkerProcess.h"

namespace {

std::string agentPeerNarrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

constexpr uint32_t agentPeerDestroyProcessCode = 193;
constexpr uint32_t agentPeerHeldRequest = 0xFFFFFFFFu;

class AgentPeer : public DebugAgentTest {
protected:
    void SetUp() override {
        startWinsock();
        std::string folder = agentPeerNarrow(dir.Path());
        std::string scriptPath = folder + "kernel.script";
        std::ofstream(scriptPath) << "post=1814,1829\n";
        std::string bin = agentPeerNarrow(tarn::testing::TestProgramDir());
        SetEnvironmentVariableA("DBK_RDBGSRV_KERNEL", (bin + "scripted_kernel.dll").c_str());
        SetEnvironmentVariableA("DBK_RDBGSRV_KERNEL_CLASS", WorkerProcess::scriptedClass);
        SetEnvironmentVariableA("SCRIPTED_KERNEL_SCRIPT", scriptPath.c_str());
        SetEnvironmentVariableA("SCRIPTED_KERNEL_LOG", (folder + "kernel.log").c_str());
        CreateDirectoryA((folder + "trace").c_str(), nullptr);
        SetEnvironmentVariableA("DBK_DEBUG", "rcomm,entrytrace");
        SetEnvironmentVariableA("DBK_DEBUG_OUTDIR", (folder + "trace").c_str());
        ASSERT_TRUE(tarn::testing::CopyTestProgram(L"tarnserver.exe", dir.Path() + L"tarnserver.exe"));
        ASSERT_TRUE(tarn::testing::CopyTestProgram(L"rellisten.exe", dir.Path() + L"rellisten.exe"));
    }

    void TearDown() override {
        SetEnvironmentVariableA("DBK_DEBUG", nullptr);
        SetEnvironmentVariableA("DBK_DEBUG_OUTDIR", nullptr);
        if (server) {
            rpc.reset();
            server->Send("q");
            EXPECT_EQ(server->Wait(120000), 0) << server->Output();
        }
    }

    // A connection to the agent from the local address, once the listener listens (two minutes at
    // most, tried again soon after each refusal). Under wine a listener sometimes cannot make its
    // window and ends at once: every ten seconds the agent is then asked for again.
    PeerSocket connectToListener(const char* from) {
        constexpr DWORD limitMs = 120000, askAgainMs = 10000, retryMs = 20;
        const DWORD start = GetTickCount();
        DWORD asked = start;
        while (GetTickCount() - start < limitMs) {
            try {
                return connectLoopback(uint16_t(debugPort), from);
            } catch (const PeerFault&) {
                Sleep(retryMs);
                if (GetTickCount() - asked >= askAgainMs) {
                    asked = GetTickCount();
                    askForAgent();
                }
            }
        }
        ADD_FAILURE() << "the agent never listened" << traces();
        return PeerSocket();
    }

    // What a connection from the address receives after it sent "LIVE": nothing, when the
    // listener closed it unread.
    std::string answerTo(const char* from) {
        PeerSocket s = connectToListener(from);
        if (s.sock() == INVALID_SOCKET) return "no connection";
        // A listener that took the connection would echo the word, or keep it open for a worker.
        DWORD ms = 60000;
        setsockopt(s.sock(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
        s.send(Bytes{'L', 'I', 'V', 'E'});
        return hexOf(s.recvToEnd());
    }

    bool traced(const std::string& text) const {
        for (int i = 0; i < 600; ++i) {
            if (traces().find(text) != std::string::npos) return true;
            Sleep(100);
        }
        return false;
    }
};

TEST_F(AgentPeer, OnlyTheAskingClientsAddressIsServedAndItGetsAWholeSession) {
    ASSERT_NO_FATAL_FAILURE(startAgent("127.0.0.2"));

    // The first connection would have been the live one.
    EXPECT_EQ(answerTo("127.0.0.3"), "");
    EXPECT_TRUE(traced("refused connection from 127.0.0.3")) << traces();

    PeerSocket live = connectToListener("127.0.0.2");
    live.send(Bytes{'L', 'I', 'V', 'E'});
    live.expect(Bytes{'L', 'I', 'V', 'E'}, "live answer");
    {
        RawClient c(uint16_t(debugPort), 9, "127.0.0.2");
        c.eventHandshake();
        c.request(1, agentPeerDestroyProcessCode, u32le(1000));
        c.expectReply(0);
        c.event.expect(u32le(9) + u32le(1814) + u32le(9) + u32le(1829), "held message records");
        for (int i = 0; i < 2; ++i) {
            c.api.send(u32le(agentPeerHeldRequest) + u32le(4));
            c.api.expect(Bytes{0xFE, 0xFF, 0xFF, 0xFF}, "held answer");
        }
        c.request(1, agentPeerDestroyProcessCode, u32le(1));
        c.expectReply(0);

        // While the session runs, another address gets no worker either.
        EXPECT_EQ(answerTo("127.0.0.3"), "");
        std::string trace = traces();
        size_t spawns = 0;
        for (size_t at = trace.find("rdbgssrv spawn"); at != std::string::npos;
             at = trace.find("rdbgssrv spawn", at + 1))
            ++spawns;
        EXPECT_EQ(spawns, 1u) << trace;
    }
    live.send(Bytes{'D', 'T', 'O', 'R'});
    live.expect(Bytes{'D', 'T', 'O', 'R'}, "DTOR answer");
}

}  // namespace
