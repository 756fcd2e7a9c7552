// The kernel side's pipe ends: creation, closing and exact reads.
#include "PCntrlEndPoint.h"

#include <fcntl.h>
#include <io.h>

#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ExactIo.h"

namespace w64 {

namespace {

int32_t wrap(HANDLE h, int flags) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    dbkAssert(fd > 0);
    return int32_t(fd);
}

}  // namespace

bool PCntrlEndPoint::openFDs(int32_t& srvCmdFD, int32_t& srvCmdResultFD, int32_t& srvEventFD) {
    BOOL ok = CreatePipe(&cmdPipeRdH, &cmdPipeWrH, nullptr, 0);
    dbkAssert(ok);
    ok = CreatePipe(&replyPipeRdH, &replyPipeWrH, nullptr, 0);
    dbkAssert(ok);
    ok = CreatePipe(&evPipeRdH, &evPipeWrH, nullptr, 0);
    dbkAssert(ok);
    cmdFD = wrap(cmdPipeWrH, _O_WRONLY);
    cmdResultFD = wrap(replyPipeRdH, _O_RDONLY);
    eventFD = wrap(evPipeRdH, _O_RDONLY);
    srvCmdFD = wrap(cmdPipeRdH, _O_RDONLY);
    srvCmdResultFD = wrap(replyPipeWrH, _O_WRONLY);
    srvEventFD = wrap(evPipeWrH, _O_WRONLY);
    return true;
}

void PCntrlEndPoint::closeFD(int32_t& fd) {
    if (fd == -1) return;
    _close(fd);
    fd = -1;
}

void PCntrlEndPoint::closeFDs() {
    closeFD(cmdFD);
    closeFD(cmdResultFD);
    closeFD(eventFD);
}

int32_t PCntrlEndPoint::readPipe(int32_t fd, void* address, int32_t count) {
    auto* at = static_cast<char*>(address);
    int32_t remaining = count;
    for (;;) {
        int64_t n = readn(fd, at, remaining);
        if (dbkDebugEnabled) dbkOds("XX readn ->%d", int(n));
        if (n < 0) {
            if (dbkDebugEnabled) dbkOds("readPipe error %s", std::strerror(errno));
            return -1;
        }
        if (n == 0) {
            if (dbkDebugEnabled) dbkOds("readPipe EOF ");
            return -1;
        }
        remaining -= int32_t(n);
        if (remaining <= 0) return count;
        at += n;
    }
}

}  // namespace w64
