// A stand-in for the process-control server, started by the client under the server's name:
// attaches to the client's channel like the real server, records every message's bytes (and its
// own command line first) in the file named by PCNTRL_FIXTURE_LOG, and answers each command by
// the next line of the file named by PCNTRL_FIXTURE_SCRIPT:
//   ok            a reply to the command with rc OK and no payload
//   hex <bytes>   the reply's raw bytes
//   big <n>       a value reply of n pattern bytes
//   die <code>    end at once with that exit code, answering nothing
//   procs <pid>:<name> ...   a process list reply
//   started <osPid>          a start reply with rc OK
// A line may end in "post <kind> <dbkPid> <appDom> <thread> <data>" (repeatable): after answering,
// that managed OS event is posted as message 1827 to the window the INIT command named.
// DESTRUCT ends it with exit code 0.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileMapHandles.h"
#include "PCntrlCodes.h"
#include "WMCShMemStream.h"

namespace {

std::FILE* logFile;

void record(const void* p, uint32_t n) {
    std::fwrite(&n, 4, 1, logFile);
    std::fwrite(p, 1, n, logFile);
    std::fflush(logFile);
}

void putU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

void putString(std::vector<uint8_t>& b, const std::string& s) {
    putU32(b, uint32_t(s.size() + 1));
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

uint32_t word(const std::vector<uint8_t>& msg, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < msg.size(); ++i) v |= uint32_t(msg[at + i]) << (8 * i);
    return v;
}

std::string envOf(const char* name) {
    char buf[1024];
    DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

HANDLE dupFrom(HANDLE client, const char* text) {
    HANDLE h = nullptr;
    HANDLE theirs = reinterpret_cast<HANDLE>(intptr_t(std::strtoll(text, nullptr, 10)));
    if (!DuplicateHandle(client, theirs, GetCurrentProcess(), &h, 0, FALSE, DUPLICATE_SAME_ACCESS)) return nullptr;
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 || std::string(argv[1]) != "-shmem") {
        std::printf("bad narg\n");
        return 20;
    }
    logFile = std::fopen(envOf("PCNTRL_FIXTURE_LOG").c_str(), "wb");
    if (!logFile) return 21;
    const char* cl = GetCommandLineA();
    record(cl, uint32_t(std::strlen(cl)));
    std::vector<std::string> script;
    {
        std::ifstream in(envOf("PCNTRL_FIXTURE_SCRIPT"));
        for (std::string line; std::getline(in, line);) script.push_back(line);
    }

    HANDLE client = OpenProcess(PROCESS_DUP_HANDLE | SYNCHRONIZE, FALSE, DWORD(std::atoi(argv[2])));
    if (!client) return 22;
    HANDLE pageMap = dupFrom(client, argv[3]), command = dupFrom(client, argv[4]), done = dupFrom(client, argv[5]);
    if (!pageMap || !command || !done) return 23;
    void* view = MapViewOfFile(pageMap, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view) return 24;
    FileMapHandles handles(view, false);
    WMCShMemStream stream(handles);

    size_t next = 0;
    HWND sessionWindow = nullptr;
    for (bool first = true;; first = false) {
        HANDLE waitOn[2] = {command, client};
        if (WaitForMultipleObjects(2, waitOn, FALSE, INFINITE) != WAIT_OBJECT_0) return -1;
        ResetEvent(command);
        std::vector<uint8_t> msg;
        uint8_t byte;
        while (stream.read(&byte, 1) == 1) msg.push_back(byte);
        stream.flush();
        record(msg.data(), uint32_t(msg.size()));
        if (first) {  // the start-up word: nothing to answer
            SetEvent(done);
            continue;
        }
        uint32_t code = msg.size() >= 4 ? uint32_t(msg[0]) | uint32_t(msg[1]) << 8 : 0;
        if (code == 2) return 0;
        if (code == 1) sessionWindow = reinterpret_cast<HWND>(uintptr_t(word(msg, 8)));
        std::string line = next < script.size() ? script[next++] : "ok";
        std::string posts;
        if (size_t at = line.find(" post "); at != std::string::npos) {
            posts = line.substr(at);
            line.resize(at);
        }
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        std::vector<uint8_t> reply;
        if (verb == "die") {
            int exitCode = 0;
            words >> exitCode;
            ExitProcess(UINT(exitCode));
        } else if (verb == "hex") {
            std::string h;
            while (words >> h) reply.push_back(uint8_t(std::strtoul(h.c_str(), nullptr, 16)));
        } else if (verb == "big") {
            uint32_t n = 0;
            words >> n;
            putU32(reply, code);
            putU32(reply, 0);
            putU32(reply, 0);
            putU32(reply, 0);
            putU32(reply, n);
            putU32(reply, n);
            for (uint32_t i = 0; i < n; ++i) reply.push_back(uint8_t(i * 7 + 3));
            for (uint32_t v : {0x1000u, 0u, 1u}) putU32(reply, v);  // reference, handle, empty message
            reply.push_back(0);
            for (int i = 0; i < 4; ++i) putU32(reply, 0);
        } else if (verb == "procs") {
            std::vector<std::pair<uint32_t, std::string>> procs;
            std::string item;
            while (words >> item) {
                size_t colon = item.find(':');
                procs.emplace_back(uint32_t(std::strtoul(item.c_str(), nullptr, 10)), item.substr(colon + 1));
            }
            for (uint32_t v : {code, 0u, 0u, 0u, uint32_t(procs.size())}) putU32(reply, v);
            for (auto& [pid, name] : procs) {
                putU32(reply, pid);
                putString(reply, name);
                putU32(reply, 0);
            }
        } else if (verb == "started") {
            uint32_t osPid = 0;
            words >> osPid;
            for (uint32_t v : {code, 0u, 0u, 0u, osPid, 0u}) putU32(reply, v);
        } else {
            for (uint32_t v : {code, 0u, 0u, 0u}) putU32(reply, v);
        }
        stream.writeAll(reply.data(), int(reply.size()));
        stream.flush();
        SetEvent(done);
        std::istringstream postWords(posts);
        for (std::string w; postWords >> w;) {
            if (w != "post") continue;
            uint32_t kind = 0, pid = 0, dom = 0, tid = 0;
            std::string data;
            postWords >> kind >> pid >> dom >> tid >> data;
            PostMessageA(sessionWindow, WMC_OS_EVENT_MSG, WPARAM(std::strtoul(data.c_str(), nullptr, 0)),
                         LPARAM(packOsEvLParam(kind, pid, dom, tid)));
        }
    }
}
