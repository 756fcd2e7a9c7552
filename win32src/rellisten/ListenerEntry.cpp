// The entry of every role: a console of its own (the program has no console of its own type),
// the arguments echoed, then the role table.
#include "ListenerEntry.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "PcntrlWorker.h"
#include "RDbgConsole.h"

namespace {

// Standard handles the starter handed over stay where they are; the rest go to the new console.
void attachStream(DWORD which, const char* mode, std::FILE* stream) {
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        std::freopen(which == STD_INPUT_HANDLE ? "CONIN$" : "CONOUT$", mode, stream);
}

struct Role {
    const char* name;
    int (*main)(int, char**);
};

const Role roles[] = {
    {"-shmem", pcntrl_main},
    {"-socket", pcntrl_main},
    {"-listen", listen_main},
};

}  // namespace

int rellisten_main(int argc, char** argv) {
    AllocConsole();
    attachStream(STD_INPUT_HANDLE, "r", stdin);
    attachStream(STD_OUTPUT_HANDLE, "w", stdout);
    attachStream(STD_ERROR_HANDLE, "w", stderr);
    std::setvbuf(stdout, nullptr, _IOLBF, 1024);
    std::setvbuf(stderr, nullptr, _IONBF, 0);

    for (int i = 0; i < argc; ++i) std::printf("[%d] <%s>\n", i, argv[i]);

    char* listenArgs[] = {argv[0], const_cast<char*>("-listen"), nullptr};
    if (argc < 2) {
        argc = 2;
        argv = listenArgs;
    }
    for (const Role& role : roles)
        if (std::strcmp(argv[1], role.name) == 0) return role.main(argc, argv);
    return 1;
}
