// The process-control client as the listener's tests drive it: starts the server beside itself
// over shared memory (INIT is sent and checked on the way), prints "init ok <server pid>", and
// when a line arrives on standard input ends at once, without a word to the server.
#include <windows.h>

#include <cstdio>

#include "WMCShMemPCntrl.h"

int main() {
    WMCShMemPCntrl* client = new WMCShMemPCntrl(nullptr);
    std::printf("%s %u\n", client->serverGone ? "init failed" : "init ok", unsigned(client->serverPid));
    std::fflush(stdout);
    char line[16];
    std::fgets(line, sizeof line, stdin);
    ExitProcess(0);
}
