// The shared-memory client driving the listener's process-control core: starts the server beside
// itself (INIT is sent and checked on the way) and prints "init ok" or "init failed"; then, by its
// argument, "init" sends INIT once more, a number sends that code with first argument 0, and
// "destruct" sends DESTRUCT. It prints the reply's four words ("reply ...") or, when the server
// ended instead, "gone" and the server's exit code.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "WMCShMemPCntrl.h"

namespace {

void printEnd(WMCShMemPCntrl& client) {
    WaitForSingleObject(client.serverProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(client.serverProcess, &code);
    std::printf("gone %u\n", unsigned(code));
}

}  // namespace

int main(int argc, char** argv) {
    auto* client = new WMCShMemPCntrl(nullptr);
    std::printf("%s\n", client->serverGone ? "init failed" : "init ok");
    if (client->serverGone || argc < 2) return 0;
    if (std::strcmp(argv[1], "destruct") == 0) {
        client->destruct();
        printEnd(*client);
        return 0;
    }
    uint32_t code = std::strcmp(argv[1], "init") == 0 ? 1u : uint32_t(std::strtoul(argv[1], nullptr, 0));
    client->ep.pool.clear();
    client->ep.stream->flush();
    client->ep.putU32(code);
    client->ep.putU32(0);
    if (code == 1) client->ep.putU32(0x1234);
    if (!client->flush()) {
        printEnd(*client);
        return 0;
    }
    uint32_t w[4] = {};
    for (uint32_t& v : w) client->ep.getU32(v);
    std::printf("reply %08x %08x %08x %08x\n", w[0], w[1], w[2], w[3]);
    return 0;
}
