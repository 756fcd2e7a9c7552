// The worker start-up: adopting the handles of the listener or the client, then the chosen server.
#include "PcntrlWorker.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DbkSocketStream.h"
#include "DbkTrace.h"
#include "RDbgSrv.h"
#include "WMCPcntrlSrvShMem.h"
#include "WMCPcntrlSrvSock.h"

namespace {

HANDLE handleArg(const char* text) { return reinterpret_cast<HANDLE>(intptr_t(std::strtoll(text, nullptr, 10))); }

// A socket handle duplicated from another process is not known to every socket library as one
// of this process's sockets (some refuse to send on it or close it); a socket made from its
// protocol information is.
SOCKET adoptSocket(HANDLE sockH) {
    SOCKET s = SOCKET(reinterpret_cast<uintptr_t>(sockH));
    WSAPROTOCOL_INFOA info;
    if (WSADuplicateSocketA(s, GetCurrentProcessId(), &info) != 0) return s;
    SOCKET own = WSASocketA(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0);
    if (own == INVALID_SOCKET) return s;
    if (closesocket(s) != 0) CloseHandle(sockH);
    return own;
}

// A handle the starter named that this worker cannot adopt (the starter gone, or a number that
// is no handle of its) leaves nothing to serve: the worker says so and ends.
int notAdopted(const char* what) {
    unsigned error = unsigned(GetLastError());
    std::printf("cannot adopt the %s: error %u\n", what, error);
    std::fflush(stdout);
    if (dbkDebugEnabled) dbkOds("WMCPcntrl: cannot adopt the %s: error %u", what, error);
    return 1;
}

int shmemWorker(int argc, char** argv) {
    if (argc != 6) {
        std::printf("bad narg\n");
        std::getchar();
        return 1;
    }
    HANDLE parent = OpenProcess(SYNCHRONIZE | PROCESS_DUP_HANDLE, FALSE, DWORD(std::strtoul(argv[2], nullptr, 10)));
    parentProcessHandle = parent;
    HANDLE self = GetCurrentProcess();

    HANDLE mapping = nullptr;
    if (!DuplicateHandle(parent, handleArg(argv[3]), self, &mapping, FILE_MAP_ALL_ACCESS, FALSE, 0))
        return notAdopted("shared memory");
    void* page = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!page) return notAdopted("shared memory's view");

    HANDLE cmdEv = nullptr, cmdCompleteEv = nullptr;
    if (!DuplicateHandle(parent, handleArg(argv[4]), self, &cmdEv, EVENT_ALL_ACCESS, FALSE, 0))
        return notAdopted("command event");
    if (!DuplicateHandle(parent, handleArg(argv[5]), self, &cmdCompleteEv, EVENT_ALL_ACCESS, FALSE, 0))
        return notAdopted("command completion event");

    WMCPcntrlSrvShMem* srv = new WMCPcntrlSrvShMem(mapping, page, cmdEv, cmdCompleteEv);
    pcntrlSrv = srv;

    // The client put the synchronisation word into the channel before it started this worker.
    uint32_t word = 0;
    srv->channel.getU32(word);
    if (dbkDebugEnabled) dbkOds("WMCPcntrlSrv read : %d ", int(word));
    srv->channel.pool.empty();
    srv->channel.stream->flush();
    srv->run();
    return -1;
}

int socketWorker(int argc, char** argv) {
    if (argc != 4) return 1;
    HANDLE parent = OpenProcess(PROCESS_DUP_HANDLE, FALSE, DWORD(std::strtoul(argv[2], nullptr, 10)));
    parentProcessHandle = parent;
    HANDLE sockH = nullptr;
    if (!DuplicateHandle(parent, handleArg(argv[3]), GetCurrentProcess(), &sockH, 0, FALSE,
                         DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE))
        return notAdopted("connection");

    WSADATA wsaData;
    bool wsaStarted = WSAStartup(MAKEWORD(2, 0), &wsaData) == 0;
    if (!wsaStarted) {
        CloseHandle(sockH);
        return notAdopted("connection's socket library");
    }

    DbkSocketStream* stream = new DbkSocketStream(adoptSocket(sockH));
    char selector[4];
    // A connection that closes before it says which server it wants is no client at all.
    if (!stream->readAll(selector, 4)) std::memset(selector, 0, sizeof selector);

    if (std::memcmp(selector, "wmc", 4) == 0) {
        DBK_ENTRY_TRACE(scope);
        if (dbkDebugEnabled) scope.trace("start WMCPcntrlSrvSock");
        WMCPcntrlSrvSock* srv = new WMCPcntrlSrvSock(stream);
        pcntrlSrv = srv;
        srv->run();
        delete srv;
    } else if (std::memcmp(selector, "rdbg", 4) != 0) {
        // Not a client of either server: its connection is closed and the worker ends, having
        // loaded no kernel and announced nothing.
        if (dbkDebugEnabled) dbkOds("connection without a worker handshake closed");
        delete stream;
    } else {
        if (dbkDebugEnabled) dbkOds("start RDbgSrv");
        _putenv("DBK_RDBGSRV=1");
        RDbgSrv* srv = new RDbgSrv(stream);
        srv->run();
        delete srv;
    }
    if (wsaStarted) WSACleanup();
    return 0;
}

}  // namespace

int pcntrl_main(int argc, char** argv) {
    if (argc < 2) return 1;
    if (std::strcmp(argv[1], "-shmem") == 0) return shmemWorker(argc, argv);
    if (std::strcmp(argv[1], "-socket") == 0) return socketWorker(argc, argv);
    return 0;
}
