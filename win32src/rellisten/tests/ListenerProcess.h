// The listener program under test: started from the fixture folder with its arguments, its
// standard output and error in temporary files, its trace in a folder of its own, and the
// scripted kernel for the remote kernel workers it starts.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DbkInterfaces.h"

class ListenerProcess {
public:
    // args: the command line after the program's path. input: what its standard input holds.
    // program: the listener's path, when not the fixture folder's rellisten.exe.
    explicit ListenerProcess(const std::string& args, const std::string& input = "", const std::string& program = "");
    ~ListenerProcess();
    ListenerProcess(const ListenerProcess&) = delete;
    ListenerProcess& operator=(const ListenerProcess&) = delete;

    // The exit code, or STILL_ACTIVE when it did not end within the time (generous: the machine
    // may be busy).
    DWORD wait(DWORD ms = 120000);
    DWORD pid() const { return pi.dwProcessId; }
    std::string stdoutText() const;
    // Every trace line of the listener and its workers.
    std::string traceText() const;
    // Waits until the trace holds the text.
    bool waitForTrace(const std::string& text, DWORD ms = 60000) const;
    // The stand-in core's record of the commands it read, one hex line each.
    std::vector<std::string> coreLog() const;
    std::string kernelLog() const;

    static std::string fixtureDir();

private:
    std::string outPath, inPath, traceDir, corePath, kernelPath, scriptPath;
    PROCESS_INFORMATION pi{};
};

// A connection to the port of the address, from the local address `from` when given, retried
// until the listener listens (up to a minute); INVALID_SOCKET when it never does.
SOCKET connectTo(uint16_t port, const char* address = "127.0.0.1", DWORD ms = 60000, const char* from = nullptr);
bool sendAll(SOCKET s, const void* p, int n);
// Exactly n bytes, or what came before the end of the connection.
std::string recvBytes(SOCKET s, int n);
// A free TCP port of the loopback interface.
uint16_t freePort();
// The loopback address with the port, as a kernel client of the listener connects to it.
sockaddr_in loopbackAddress(uint16_t port);
// Sets the session's stop-on-DLL-load option through the listener's worker and reads it back:
// both calls answer S_OK and the setting read is the one set.
void expectOptionRoundTrip(IDbkSession* api);
