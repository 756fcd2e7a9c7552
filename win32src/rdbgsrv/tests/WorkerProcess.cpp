// Starting the worker's host program with the scripted kernel, and the raw client's handshakes.
#include "WorkerProcess.h"

#include <gtest/gtest.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::string exeDir() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/"));
}

std::string tempFile(const char* tag) {
    static int counter = 0;
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + "rdbgsrv_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter) +
           "_" + tag + ".txt";
}

}  // namespace

WorkerProcess::WorkerProcess(const std::vector<std::string>& script, const char* kernelClass)
    : scriptPath(tempFile("script")), logPath(tempFile("log")), errPath(tempFile("stderr")) {
    startWinsock();
    {
        std::ofstream out(scriptPath);
        for (const auto& line : script) out << line << "\n";
    }
    std::string dir = exeDir();
    if (kernelClass) {
        SetEnvironmentVariableA("DBK_RDBGSRV_KERNEL", (dir + "\\scripted_kernel.dll").c_str());
        SetEnvironmentVariableA("DBK_RDBGSRV_KERNEL_CLASS", kernelClass);
    } else {
        SetEnvironmentVariableA("DBK_RDBGSRV_KERNEL", nullptr);
        SetEnvironmentVariableA("DBK_RDBGSRV_KERNEL_CLASS", nullptr);
    }
    SetEnvironmentVariableA("SCRIPTED_KERNEL_SCRIPT", scriptPath.c_str());
    SetEnvironmentVariableA("SCRIPTED_KERNEL_LOG", logPath.c_str());
    static bool pathSet = [&] {
        char old[32768];
        DWORD n = GetEnvironmentVariableA("PATH", old, sizeof old);
        std::string path = dir + "\\evaluator_fixture;" + std::string(old, n < sizeof old ? n : 0);
        return SetEnvironmentVariableA("PATH", path.c_str()) != 0;
    }();
    (void)pathSet;

    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr;
    CreatePipe(&outRead, &outWrite, &sa, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = outWrite;
    si.hStdError = err;
    std::string cmd = "\"" + dir + "\\rdbgsrv_host.exe\"";
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    BOOL ok = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(outWrite);
    CloseHandle(err);
    if (!ok) {
        CloseHandle(outRead);
        ADD_FAILURE() << "worker host did not start";
        return;
    }
    std::string first;
    char c;
    DWORD got = 0;
    while (ReadFile(outRead, &c, 1, &got, nullptr) && got == 1 && c != '\n') first += c;
    CloseHandle(outRead);
    unsigned p = 0;
    if (std::sscanf(first.c_str(), "port %u", &p) != 1) ADD_FAILURE() << "no port from the worker host: " << first;
    listenPort = uint16_t(p);
}

WorkerProcess::~WorkerProcess() {
    if (pi.hProcess) {
        // A worker that ended early is seen by the client only as a closed connection: its exit
        // code and its own words say why. Its sockets close while it is still ending, so a failed
        // test gives it a moment to finish before asking.
        if (::testing::Test::HasFailure() && WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(pi.hProcess, &code);
            std::fprintf(stderr, "worker ended with %lu: %s\n", static_cast<unsigned long>(code), stderrText().c_str());
        }
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    DeleteFileA(scriptPath.c_str());
    DeleteFileA(logPath.c_str());
    DeleteFileA(errPath.c_str());
}

DWORD WorkerProcess::wait() {
    if (!pi.hProcess) return DWORD(-1);
    if (WaitForSingleObject(pi.hProcess, 300000) != WAIT_OBJECT_0) return DWORD(-2);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return code;
}

std::string WorkerProcess::stderrText() const {
    std::ifstream in(errPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> WorkerProcess::log() const {
    std::vector<std::string> lines;
    std::ifstream in(logPath);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

bool WorkerProcess::logHas(const std::string& want) const {
    for (const auto& line : log())
        if (line == want) return true;
    return false;
}

int WorkerProcess::reportedLine() const {
    std::string text = stderrText();
    auto at = text.find(" at line ");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 9);
}

PeerSocket connectLoopback(uint16_t port, const char* from) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = inet_addr(from);
        if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            closesocket(s);
            throw PeerFault(std::string("cannot bind ") + from);
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        closesocket(s);
        throw PeerFault("connect failed");
    }
    return PeerSocket(s);
}

RawClient::RawClient(uint16_t port, uint32_t connId, const char* from, bool withEvent)
    : api(connectLoopback(port, from)), source(from) {
    api.send(Bytes{'r', 'd', 'b', 'g'});
    api.sendU32(connId);
    portWord = api.recv(4);
    eventPort = uint16_t((portWord[0] << 8) | portWord[1]);
    if (withEvent) openEvent();
}

void RawClient::openEvent() { event = connectLoopback(eventPort, source); }

void RawClient::eventHandshake(uint32_t reply) {
    event.expect(u32le(2), "event hello");
    event.sendU32(reply);
}

void RawClient::request(uint32_t objId, uint32_t code, const Bytes& args, uint32_t extraTrailer) {
    api.send(u32le(objId) + u32le(code) + args + u32le(uint32_t(8 + args.size()) + extraTrailer));
}

void RawClient::expectReply(uint32_t result, const Bytes& out) { api.expect(u32le(0) + u32le(result) + out, "reply"); }
