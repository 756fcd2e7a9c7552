// A worker under test: the server's host program started with the scripted kernel, its script
// and call log in temporary files, its standard error kept, and a raw client of its API and event
// connections.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ScriptedPeer.h"
#include "WireValues.h"

class WorkerProcess {
public:
    // The scripted kernel's class id in registry form.
    static constexpr const char* scriptedClass = "{5C1A7ED0-2700-4A27-8027-000000000027}";

    // script: the kernel's name=value lines; kernelClass: the class the worker asks for, or null
    // for the worker's own default kernel library and class (no kernel settings in its environment).
    explicit WorkerProcess(const std::vector<std::string>& script = {}, const char* kernelClass = scriptedClass);
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    uint16_t port() const { return listenPort; }
    // The exit code, waiting as long as the worker takes (up to 5 minutes).
    DWORD wait();
    std::string stderrText() const;
    // The kernel's call log, one line per call.
    std::vector<std::string> log() const;
    bool logHas(const std::string& line) const;
    // The line number an assertion report names ("at line N"), or -1.
    int reportedLine() const;

private:
    std::string scriptPath, logPath, errPath;
    PROCESS_INFORMATION pi{};
    uint16_t listenPort = 0;
};

// The client end of one worker's connections as raw bytes.
class RawClient {
public:
    // Connects (from the local address `from`, when given), sends "rdbg" and the connection id,
    // reads the port word and, with withEvent, opens the event connection; the event handshake is
    // left to the test.
    RawClient(uint16_t port, uint32_t connId = 7, const char* from = nullptr, bool withEvent = true);
    // Opens the event connection from the address the API connection came from.
    void openEvent();
    // Reads 2 and answers with reply.
    void eventHandshake(uint32_t reply = 3);
    // [objId][code][args][8 + args.size() + extra].
    void request(uint32_t objId, uint32_t code, const Bytes& args = {}, uint32_t extraTrailer = 0);
    // Reads [0][result] and the expected out bytes.
    void expectReply(uint32_t result, const Bytes& out = {});

    PeerSocket api, event;
    Bytes portWord;
    uint16_t eventPort = 0;
    const char* source = nullptr;
};

// A connection to the port of 127.0.0.1, from the local address `from` when given (any address
// of 127.0.0.0/8 is this machine's too).
PeerSocket connectLoopback(uint16_t port, const char* from = nullptr);
