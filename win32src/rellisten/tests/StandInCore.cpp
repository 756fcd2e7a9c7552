// A stand-in for the process-control core in the listener's test build: answers every command
// with its code and OK, and appends the bytes it read as one hex line to the file named by
// RELLISTEN_CORE_LOG (when set). The event code, which no client sends as a command, makes it
// post one event (kind 3, process 4, app domain 5, thread 6, client data 0x77) first; code 39
// announces a runtime event the way the runtime's threads do, which is then logged as "osev".
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "WMCPcntrlSrv.h"

void WMCPcntrlSrv::serveCommand() {
    uint32_t code = 0;
    bool got = channel.getU32(code);
    std::vector<uint8_t> bytes;
    for (int i = 0; got && i < 4; ++i) bytes.push_back(uint8_t(code >> (8 * i)));
    uint8_t b;
    while (channel.stream->bytesLeftToRead() > 0 && channel.stream->read(&b, 1) == 1) bytes.push_back(b);
    channel.stream->flush();
    channel.pool.empty();
    if (const char* logName = std::getenv("RELLISTEN_CORE_LOG")) {
        if (std::FILE* f = std::fopen(logName, "ab")) {
            for (uint8_t c : bytes) std::fprintf(f, "%02x", c);
            std::fprintf(f, "\n");
            std::fclose(f);
        }
    }
    if (!got) return;
    if (code == 39) SetEvent(corEventPending);
    if (code == 38) postMsg(3, 4, 5, 6, reinterpret_cast<void*>(uintptr_t(0x77)));
    for (uint32_t v : {code, 0u, 0u, 0u}) channel.putU32(v);
    channel.stream->flush();
}

void WMCPcntrlSrv::handleOSEv() {
    if (const char* logName = std::getenv("RELLISTEN_CORE_LOG")) {
        if (std::FILE* f = std::fopen(logName, "ab")) {
            std::fprintf(f, "osev\n");
            std::fclose(f);
        }
    }
}

void WMCPcntrlSrv::handleProcExit(HANDLE) {}

std::vector<HANDLE> WMCPcntrlSrv::procHandles() const { return {}; }
void WMCPcntrlSrv::endStartedDebuggees() {}
