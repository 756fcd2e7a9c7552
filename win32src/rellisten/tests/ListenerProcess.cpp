// Starting the listener under test, reading its output, trace and fixtures' records.
#include "ListenerProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "LoopbackTestPort.h"

namespace {

std::string tempName(const char* tag) {
    static int counter = 0;
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + "rellisten_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter) +
           "_" + tag;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Wine hands out process ids again after its server restarts, so a folder of an earlier run can
// bear this run's name: its logs must not count.
void clearLogs(const std::string& dir) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*.log").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do DeleteFileA((dir + "\\" + fd.cFileName).c_str());
    while (FindNextFileA(h, &fd));
    FindClose(h);
}

void startWinsockOnce() {
    static bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

}  // namespace

std::string ListenerProcess::fixtureDir() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/")) + "\\listener_fixture";
}

ListenerProcess::ListenerProcess(const std::string& args, const std::string& input, const std::string& program)
    : outPath(tempName("out.txt")),
      inPath(tempName("in.txt")),
      traceDir(tempName("trace")),
      corePath(tempName("core.txt")),
      kernelPath(tempName("kernel.txt")),
      scriptPath(tempName("script.txt")) {
    startWinsockOnce();
    CreateDirectoryA(traceDir.c_str(), nullptr);
    clearLogs(traceDir);
    std::ofstream(inPath, std::ios::binary) << input;
    std::ofstream(scriptPath, std::ios::binary) << "";
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string bin = std::string(exe, n).substr(0, std::string(exe, n).find_last_of("\\/"));
    SetEnvironmentVariableA("DBK_DEBUG", "rcomm,entrytrace");
    SetEnvironmentVariableA("DBK_DEBUG_OUTDIR", traceDir.c_str());
    SetEnvironmentVariableA("RELLISTEN_CORE_LOG", corePath.c_str());
    SetEnvironmentVariableA("DBK_RDBGSRV_KERNEL", (bin + "\\scripted_kernel.dll").c_str());
    SetEnvironmentVariableA("DBK_RDBGSRV_KERNEL_CLASS", "{5C1A7ED0-2700-4A27-8027-000000000027}");
    SetEnvironmentVariableA("SCRIPTED_KERNEL_SCRIPT", scriptPath.c_str());
    SetEnvironmentVariableA("SCRIPTED_KERNEL_LOG", kernelPath.c_str());

    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE in =
        CreateFileA(inPath.c_str(), GENERIC_READ, FILE_SHARE_READ, &sa, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = out;
    std::string cmd(1, '"');
    cmd += (program.empty() ? fixtureDir() + "\\rellisten.exe" : program) + "\"";
    if (!args.empty()) cmd += " " + args;
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    BOOL ok = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(out);
    CloseHandle(in);
    if (!ok) ADD_FAILURE() << "the listener did not start: " << GetLastError();
}

ListenerProcess::~ListenerProcess() {
    if (pi.hProcess) {
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    for (const auto& p : {outPath, inPath, corePath, kernelPath, scriptPath}) DeleteFileA(p.c_str());
    clearLogs(traceDir);
    RemoveDirectoryA(traceDir.c_str());
}

DWORD ListenerProcess::wait(DWORD ms) {
    if (!pi.hProcess || WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(pi.hProcess, &code);
    return code;
}

std::string ListenerProcess::stdoutText() const { return readFile(outPath); }

std::string ListenerProcess::traceText() const {
    std::string all;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((traceDir + "\\*.log").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return all;
    do all += readFile(traceDir + "\\" + fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return all;
}

bool ListenerProcess::waitForTrace(const std::string& text, DWORD ms) const {
    const DWORD start = GetTickCount();
    do {
        if (traceText().find(text) != std::string::npos) return true;
        Sleep(20);
    } while (GetTickCount() - start < ms);
    return false;
}

std::vector<std::string> ListenerProcess::coreLog() const {
    std::vector<std::string> lines;
    std::istringstream in(readFile(corePath));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string ListenerProcess::kernelLog() const { return readFile(kernelPath); }

SOCKET connectTo(uint16_t port, const char* address, DWORD ms, const char* from) {
    startWinsockOnce();
    // A listener just started may not listen yet: a refusal is tried again soon, until ms have passed.
    const DWORD start = GetTickCount();
    for (;;) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = inet_addr(from);
            if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                ADD_FAILURE() << "cannot bind " << from << ": " << WSAGetLastError();
                closesocket(s);
                return INVALID_SOCKET;
            }
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = inet_addr(address);
        if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
        closesocket(s);
        // At least one attempt, also with no time to wait.
        if (GetTickCount() - start >= ms) break;
        Sleep(20);
    }
    return INVALID_SOCKET;
}

bool sendAll(SOCKET s, const void* p, int n) { return send(s, static_cast<const char*>(p), n, 0) == n; }

std::string recvBytes(SOCKET s, int n) {
    std::string got;
    char buf[256];
    while (int(got.size()) < n) {
        int r = recv(s, buf, std::min(n - int(got.size()), int(sizeof buf)), 0);
        if (r <= 0) break;
        got.append(buf, size_t(r));
    }
    return got;
}

uint16_t freePort() { return freeLoopbackTestPort(); }

sockaddr_in loopbackAddress(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

void expectOptionRoundTrip(IDbkSession* api) {
    DbkOption on{};
    on.dbkOptionStructSize = sizeof on;
    on.optionCode = DbkProcOpt_STOP_ON_DLL_LOAD;
    on.optionSetting.stopOnDllLoad.onOff = TRUE;
    EXPECT_EQ(api->setOpt(&on), S_OK);
    DbkOption read{};
    read.dbkOptionStructSize = sizeof read;
    read.optionCode = DbkProcOpt_STOP_ON_DLL_LOAD;
    EXPECT_EQ(api->getOpt(&read), S_OK);
    EXPECT_EQ(read.optionSetting.stopOnDllLoad.onOff, TRUE);
}
