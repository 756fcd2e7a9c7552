// The POSIX thread-library probe. Windows images export none of its symbols, so for them it ends
// at the first lookup.
#include "PThState.h"

#include "DbkTrace.h"
#include "PE64File.h"
#include "W64Proc.h"

namespace w64 {

void PThState::setup(W64Proc& proc, PE64File& image) {
    uint64_t* const addrs[] = {&debugFlag,  &initialThread, &managerThread, &handles,
                               &handlesNum, &sigRestart,    &sigCancel,     &sigDebug};
    static const char* const addrNames[] = {
        "__pthread_threads_debug", "__pthread_initial_thread", "__pthread_manager_thread", "__pthread_handles",
        "__pthread_handles_num",   "__pthread_sig_restart",    "__pthread_sig_cancel",     "__pthread_sig_debug"};
    for (size_t i = 0; i < 8; ++i) {
        *addrs[i] = image.getSymAddr(addrNames[i]);
        if (*addrs[i] == 0) return;
    }
    int32_t* const consts[] = {&pidOffset, &sizeofHandle, &descrOffset, &threadsMax};
    static const char* const constNames[] = {"__pthread_offsetof_pid", "__pthread_sizeof_handle",
                                             "__pthread_offsetof_descr", "__pthread_threads_max"};
    for (size_t i = 0; i < 4; ++i) {
        uint64_t at = image.getSymAddr(constNames[i]);
        int32_t value = 0, got = 0;
        if (at == 0 || !proc.getMem(at, 4, reinterpret_cast<uint8_t*>(&value), &got).isOk() || got != 4) return;
        *consts[i] = value;
    }
    initialThread += uint64_t(int64_t(pidOffset));
    managerThread += uint64_t(int64_t(pidOffset));
    isEnabled = true;
    if (proc._howCreated == DbkPCreate_ATTACH) {
        // The thread ids and signals are read as the library publishes them; nothing uses them.
        uint32_t ids[2] = {};
        int32_t got0 = 0, got1 = 0;
        proc.getMem(initialThread, 4, reinterpret_cast<uint8_t*>(&ids[0]), &got0);
        proc.getMem(managerThread, 4, reinterpret_cast<uint8_t*>(&ids[1]), &got1);
        if (got0 != 4 || got1 != 4 || ids[0] == 0 || ids[1] == 0) {
            if (dbkDebugEnabled) dbkOds("unable to get debug pids, deferring setup");
        } else if (dbkDebugEnabled) {
            dbkOds("unable to get debug signals, deferring setup");
        }
    }
    int32_t one = 1, written = 0;
    proc.setMem(debugFlag, 4, &one, &written);
}

}  // namespace w64
