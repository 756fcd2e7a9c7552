// The process-control core of this build: it serves no debuggee yet, so every command is answered
// with the command's code and "not implemented".
#include "DbkRetVal.h"
#include "WMCPcntrlSrv.h"

void WMCPcntrlSrv::serveCommand() {
    uint32_t code = 0;
    bool got = channel.getU32(code);
    // The rest of the command is of no use; its bytes end with the message.
    if (channel.stream->bytesLeftToRead() > 0) {
        char skip[256];
        while (channel.stream->bytesLeftToRead() > 0 && channel.stream->read(skip, sizeof skip) > 0) {}
    }
    channel.stream->flush();
    channel.pool.empty();
    if (!got) return;
    for (uint32_t v : {code, 0xE0000001u, 0u, 0u}) channel.putU32(v);
    channel.stream->flush();
}

void WMCPcntrlSrv::handleOSEv() {}

void WMCPcntrlSrv::handleProcExit(HANDLE) {}

std::vector<HANDLE> WMCPcntrlSrv::procHandles() const { return {}; }
