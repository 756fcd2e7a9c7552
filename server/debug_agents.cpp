#include "debug_agents.h"

#include <winsock2.h>

#include <map>
#include <memory>
#include <vector>

#include "id_sequence.h"
#include "process_runner.h"
#include "server_configuration.h"
#include "text.h"

namespace tarn {

namespace {

// The agent table: client key -> agent thread, with the purge-needed flag and the last agent id, all
// touched only under the table's lock.
struct TAgentTable {
    std::mutex lock;
    std::map<std::wstring, std::unique_ptr<TDebugKernelThread>> agents;
    bool purgeNeeded = false;
    TIdSequence ids;
};

TAgentTable& Table() {
    static TAgentTable table;
    return table;
}

// Takes the entries whose agents have ended out of the table; the caller frees them after leaving the
// lock.
void PurgeEndedAgents(TAgentTable& table, std::vector<std::unique_ptr<TDebugKernelThread>>& ended) {
    if (!table.purgeNeeded) return;
    table.purgeNeeded = false;
    for (auto it = table.agents.begin(); it != table.agents.end();) {
        if (it->second->Terminated()) {
            ended.push_back(std::move(it->second));
            it = table.agents.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

TDebugKernelThread::TDebugKernelThread(TServerConfiguration& config, std::wstring peer)
    : FConfig(config), FPeer(std::move(peer)) {}

TDebugKernelThread::~TDebugKernelThread() {
    FTerminated = true;
    HANDLE process = FProcessHandle;
    if (FIsRunning && process) {
        if (!PostThreadMessageW(FThreadId, WM_QUIT, 0, 0)) TerminateProcess(process, 0);
    }
    if (FThread.joinable()) FThread.join();
    if (process) CloseHandle(process);
}

void TDebugKernelThread::DoStart(const std::wstring& params, const std::wstring& userName, std::int32_t portNumber,
                                 bool proc32, std::int32_t id) {
    FParams = params;
    FUserName = userName;
    FPort = portNumber;
    FProc32 = proc32;
    FIsRunning = false;
    FIsReadyToRun = false;
    FId = id;
    FThread = std::thread([this] { Execute(); });
    std::unique_lock<std::mutex> lock(FReadyLock);
    FReady.wait(lock, [this] { return FIsReadyToRun; });
}

void TDebugKernelThread::Execute() {
    auto ready = [this] {
        std::lock_guard<std::mutex> lock(FReadyLock);
        FIsReadyToRun = true;
        FReady.notify_all();
    };
    try {
        // The server's environment, with KVN_MSG naming the install directory and the peer variable
        // naming the client's address. A value of the peer variable already there (a client may set the
        // server's environment) goes, whatever its case: it must not widen whom the agent serves.
        nlohmann::json envList = nlohmann::json::array();
        for (auto& [name, value] : ServerEnvironment())
            if (name != L"KVN_MSG" && LowerCase(name) != LowerCase(kDebugPeerVariable))
                envList.push_back(ToUtf8(name + L"=" + value));
        std::wstring installDir = FConfig.InstallDir();
        if (!installDir.empty() && installDir.back() == L'\\') installDir.pop_back();
        envList.push_back(ToUtf8(L"KVN_MSG=" + installDir));
        envList.push_back(ToUtf8(std::wstring(kDebugPeerVariable) + L"=" + FPeer));

        TRunOptions options;
        options.program = FConfig.DebugAgent32();
        options.params = FParams;
        options.launcher = FConfig.DebugLauncher();
        options.envList = std::move(envList);
        options.wait = true;
        options.agentMode = true;
        // The agent counts as running from its creation on; the client hears of it only then.
        options.onStarted = [&](HANDLE process, DWORD threadId, DWORD) {
            HANDLE own = nullptr;
            DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS);
            FProcessHandle = own;
            FThreadId = threadId;
            FIsRunning = true;
            ready();
        };
        TRunError error;
        if (!RunProcess(options, FConfig.IsVerbose(), error)) FStartError = error.text;
    } catch (...) {}
    FIsRunning = false;
    ready();
    try {
        TAgentTable& table = Table();
        std::lock_guard<std::mutex> lock(table.lock);
        if (!FTerminated) {
            FTerminated = true;
            table.purgeNeeded = true;
        }
    } catch (...) {}
}

bool StartDebugAgent(TServerConfiguration& config, const std::wstring& clientKey, const std::wstring& peer,
                     const std::wstring& userName, std::int32_t& Port, std::int32_t& Id) {
    TAgentTable& table = Table();
    std::vector<std::unique_ptr<TDebugKernelThread>> ended;
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(table.lock);
        PurgeEndedAgents(table, ended);
        // The key holds the client's real address too: a client of another address claiming the same key
        // would be refused by the agent it found.
        auto& slot = table.agents[clientKey + L"\n" + peer];
        if (!slot || !slot->IsRunning()) {
            if (slot) ended.push_back(std::move(slot));
            slot = std::make_unique<TDebugKernelThread>(config, peer);
            std::wstring params = config.DebugWithPort() ? L"-listen " + IntToStr(Port) : L"";
            slot->DoStart(params, userName, Port, true, table.ids.Next());
        }
        Id = slot->Id();
        Port = slot->Port();
        running = slot->IsRunning();
    }
    ended.clear();  // waits for their threads, outside the lock their ends take
    return running;
}

std::int32_t FindFreePort() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
    std::int32_t port = 0;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        int len = sizeof addr;
        if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
        closesocket(s);
    }
    WSACleanup();
    return port;
}

void FreeAllAgents() {
    TAgentTable& table = Table();
    std::map<std::wstring, std::unique_ptr<TDebugKernelThread>> agents;
    {
        std::lock_guard<std::mutex> lock(table.lock);
        agents.swap(table.agents);
    }
    agents.clear();
}

}  // namespace tarn
