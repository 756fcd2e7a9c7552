#pragma once
// Debug agents: the remote debugger listener started once per client key (client id, "@", the client's
// address), each watched by a thread of its own that starts it through the process runner and waits
// for it to end.

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tarn {

class TServerConfiguration;

// The environment variable that names, for the agent, the address of the client it serves; the agent
// serves no other machine but this one.
inline constexpr wchar_t kDebugPeerVariable[] = L"TARNWICK_DEBUG_PEER";

class TDebugKernelThread {
public:
    // peer: the numeric address of the client that asked for the agent, as its connection shows it.
    TDebugKernelThread(TServerConfiguration& config, std::wstring peer);
    // Asks a running agent to quit (the quit message to its main thread, else it is terminated) and
    // waits for the thread.
    ~TDebugKernelThread();

    // Starts the thread and returns when the agent has been created or its creation has failed.
    void DoStart(const std::wstring& params, const std::wstring& userName, std::int32_t portNumber, bool proc32,
                 std::int32_t id);

    bool IsRunning() const { return FIsRunning; }
    std::int32_t Port() const { return FPort; }
    std::int32_t Id() const { return FId; }
    HANDLE ProcessHandle() const { return FProcessHandle; }
    bool Terminated() const { return FTerminated; }
    void MarkTerminated() { FTerminated = true; }
    // The runner's failure when the agent could not be started.
    const std::wstring& StartError() const { return FStartError; }

private:
    void Execute();

    TServerConfiguration& FConfig;
    const std::wstring FPeer;
    std::wstring FParams;
    std::wstring FUserName;
    bool FProc32 = true;
    std::atomic<bool> FIsRunning{false};
    bool FIsReadyToRun = false;
    std::int32_t FPort = 0;
    std::int32_t FId = 0;
    std::atomic<HANDLE> FProcessHandle{nullptr};
    std::atomic<DWORD> FThreadId{0};
    std::atomic<bool> FTerminated{false};
    std::wstring FStartError;
    std::mutex FReadyLock;
    std::condition_variable FReady;
    std::thread FThread;
};

// Finds the running agent of the client key or starts a new one; Port is the port to give a new agent.
// peer is the address the client's connection comes from: the agent admits that address alone (and the
// machine itself), so a client of another address never shares it but gets an agent of its own.
// Returns whether the agent runs, with its id and port.
bool StartDebugAgent(TServerConfiguration& config, const std::wstring& clientKey, const std::wstring& peer,
                     const std::wstring& userName, std::int32_t& Port, std::int32_t& Id);

// A TCP port that the system just handed out; 0 when none could be had.
std::int32_t FindFreePort();

// At program end: every agent still in the table is asked to quit and its thread waited for.
void FreeAllAgents();

}  // namespace tarn
