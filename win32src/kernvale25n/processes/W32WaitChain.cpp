#include "W32WaitChain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DbkTrace.h"
#include "NatDynaApi.h"
#include "NatSession.h"
#include "Utf16Text.h"
#include "W32Thread.h"

namespace {

using W32WctRegisterCom = void(NAT_WINAPI*)(void* callState, void* activationState);
using W32WctOpen = void*(NAT_WINAPI*)(uint32_t flags, void* callback);
using W32WctClose = void(NAT_WINAPI*)(void* session);
using W32WctGetChain = int32_t(NAT_WINAPI*)(void* session, uintptr_t context, uint32_t flags, uint32_t threadId,
                                            uint32_t* nodeCount, kvn::W32WaitChainNode* nodes, int32_t* isCycle);

const char* const kW32WctObjTypeNames[] = {
    "",           "CriticalSection", "SendMessage", "Mutex",         "Alpc",    "Com",
    "ThreadWait", "ProcWait",        "Thread",      "ComActivation", "Unknown", "Max"};

const char* w32WctTypeName(uint32_t type) {
    return type < sizeof kW32WctObjTypeNames / sizeof kW32WctObjTypeNames[0] ? kW32WctObjTypeNames[type] : "?";
}

uint32_t w32WctLastError() { return kvn::natWinLibs().lastError(); }

// Appends as much of chunk as the description still has room for.
void w32WctAppend(std::string& descr, const char* chunk) {
    const size_t room = kvn::kW32WctMaxDescr - descr.size();
    descr.append(chunk, std::min(room, std::strlen(chunk)));
}

std::string w32WctName(const kvn::W32WaitChainNode& node) {
    const char16_t* name = node.LockObject.ObjectName;
    size_t n = 0;
    while (n < 128 && name[n]) ++n;
    std::string out;
    rellisten::appendUtf16AsUtf8(out, name, n);
    return out;
}

}  // namespace

namespace kvn {

ThreadWaitChainInfo::~ThreadWaitChainInfo() { delete[] descr; }

int WaitChainInfo::initCOMAccess() {
    if (dbkDebugEnabled) dbkOds("IDbk::WaitChainInfo::initCOMAccess()");
    NatWinLibs& libs = natWinLibs();
    void* ole32 = libs.loadLibrary("ole32.dll");
    if (!ole32) {
        if (dbkDebugEnabled) dbkOds("ERROR: GetModuleHandle failed: 0x%X\n", unsigned(w32WctLastError()));
        return 0;
    }
    void* callState = libs.procAddress(ole32, "CoGetCallState");
    void* activationState = libs.procAddress(ole32, "CoGetActivationState");
    if (!callState || !activationState) {
        if (dbkDebugEnabled) dbkOds("ERROR: GetProcAddress failed: 0x%X\n", unsigned(w32WctLastError()));
        return 0;
    }
    advapi32 = libs.loadLibrary("advapi32.dll");
    if (!advapi32) {
        if (dbkDebugEnabled) dbkOds("ERROR: GetModuleHandle failed: 0x%X\n", unsigned(w32WctLastError()));
        return 0;
    }
    auto registerCom = reinterpret_cast<W32WctRegisterCom>(libs.procAddress(advapi32, "RegisterWaitChainCOMCallback"));
    if (!registerCom) {
        if (dbkDebugEnabled) dbkOds("ERROR: GetProcAddress failed: 0x%X\n", unsigned(w32WctLastError()));
        return 0;
    }
    if (dbkDebugEnabled)
        dbkOds("RegisterWaitChainCOMCallback 0x%x CallStateCallback 0x%xActivationStateCallback 0x%x",
               unsigned(uintptr_t(registerCom)), unsigned(uintptr_t(callState)), unsigned(uintptr_t(activationState)));
    registerCom(callState, activationState);
    auto open = reinterpret_cast<W32WctOpen>(libs.procAddress(advapi32, "OpenThreadWaitChainSession"));
    if (!open) {
        if (dbkDebugEnabled)
            dbkOds("ERROR: openThreadWaitSesssion GetProcAddress failed: 0x%X\n", unsigned(w32WctLastError()));
        return 0;
    }
    session = open(0, nullptr);
    if (!session) {
        if (dbkDebugEnabled) dbkOds("ERROR: OpenThreadWaitChainSession failed\n");
        return 0;
    }
    return 1;
}

void WaitChainInfo::close() {
    NatWinLibs& libs = natWinLibs();
    if (session) {
        auto closeFn = advapi32
                           ? reinterpret_cast<W32WctClose>(libs.procAddress(advapi32, "CloseThreadWaitChainSession"))
                           : nullptr;
        if (closeFn)
            closeFn(session);
        else if (dbkDebugEnabled)
            dbkOds("ERROR: closeThreadWaitSesssion GetProcAddress failed: 0x%X\n", unsigned(w32WctLastError()));
        session = nullptr;
    }
    if (advapi32) {
        libs.freeLibrary(advapi32);
        advapi32 = nullptr;
    }
}

void WaitChainInfo::getChain(W32Thread& thread) {
    ThreadWaitChainInfo& info = thread.waitChain;
    if (dbkDebugEnabled)
        dbkOds("WaitChainInfo::getChain(osID 0x%x dbkId %d)", unsigned(thread.osThreadId()),
               int(thread.dbkThreadIdValue()));
    info.valid = false;
    if (!thread.session.waitChainQueryOk) {
        if (dbkDebugEnabled) dbkOds("getChain() ignored in no query event");
        return;
    }
    try {
        auto getFn = advapi32
                         ? reinterpret_cast<W32WctGetChain>(natWinLibs().procAddress(advapi32, "GetThreadWaitChain"))
                         : nullptr;
        // Without an open session there is nothing to ask.
        if (!getFn || !session) {
            if (dbkDebugEnabled)
                dbkOds("ERROR: closeThreadWaitSesssion GetProcAddress failed: 0x%X\n", unsigned(w32WctLastError()));
            return;
        }
        uint32_t count = kW32WctMaxNodes;
        if (dbkDebugEnabled) dbkOds("WC 0x%x: request %d", unsigned(thread.osThreadId()), int(count));
        W32WaitChainNode nodes[kW32WctMaxNodes]{};
        int32_t isCycle = 0;
        if (!getFn(session, 0, kW32WctQueryFlags, thread.osThreadId(), &count, nodes, &isCycle)) {
            if (dbkDebugEnabled) dbkOds("Error (0X%x)\n", unsigned(w32WctLastError()));
            return;
        }
        if (dbkDebugEnabled) dbkOds("received %d nodes", int(count));
        if (count > kW32WctMaxNodes) {
            if (dbkDebugEnabled) dbkOds("Found additional nodes %d\n", int(count));
            count = kW32WctMaxNodes;
        }
        std::string descr;
        char chunk[1200];
        if (count) {
            std::snprintf(chunk, sizeof chunk, " %d ", int(count));
            w32WctAppend(descr, chunk);
        }
        bool isBlocked = false;
        for (uint32_t i = 0; i < count; ++i) {
            const W32WaitChainNode& node = nodes[i];
            if (dbkDebugEnabled)
                dbkOds("XXX scan node %d type %d, status 0x%x", int(i), int(node.ObjectType),
                       unsigned(node.ObjectStatus));
            if (node.ObjectType == kW32WctThreadType) {
                const bool blocked = node.ObjectStatus == kW32WctStatusBlocked;
                const char* state = blocked ? "blocked" : "runnable";
                std::snprintf(chunk, sizeof chunk, " ( %d %d %s ) ", int(node.ThreadObject.ProcessId),
                              int(node.ThreadObject.ThreadId), state);
                w32WctAppend(descr, chunk);
                if (dbkDebugEnabled)
                    dbkOds("[PID-%x:TID-%x:%s]->", unsigned(node.ThreadObject.ProcessId),
                           unsigned(node.ThreadObject.ThreadId), state);
                if (node.ThreadObject.ThreadId == thread.osThreadId() && blocked) isBlocked = true;
                continue;
            }
            if (node.LockObject.ObjectName[0]) {
                const std::string name = w32WctName(node);
                if (dbkDebugEnabled) {
                    dbkOds("XXX %s", name.c_str());
                    dbkOds("[OBJTYPE1-%s:OBJNAME-%s]->", w32WctTypeName(node.ObjectType), name.c_str());
                }
                std::snprintf(chunk, sizeof chunk, " ( %d %s  ", int(node.ObjectType), name.c_str());
            } else {
                if (dbkDebugEnabled) dbkOds("[OBJTYPE-2%s]->", w32WctTypeName(node.ObjectType));
                std::snprintf(chunk, sizeof chunk, " (  %d __NONE__ ", int(node.ObjectType));
            }
            w32WctAppend(descr, chunk);
            if (node.ObjectStatus == kW32WctStatusAbandoned) {
                if (dbkDebugEnabled) dbkOds("<abandoned>");
                w32WctAppend(descr, " abandoned ");
            }
            w32WctAppend(descr, ") ");
        }
        if (dbkDebugEnabled) {
            dbkOds("[End]");
            if (isCycle) dbkOds(" !!!Deadlock!!!");
        }
        std::memcpy(info.nodes, nodes, sizeof info.nodes);
        info.cycleDetected = isCycle != 0;
        info.isBlocked = isBlocked;
        delete[] info.descr;
        info.descr = descr.empty() ? nullptr : newStrCopy(descr.c_str());
        if (dbkDebugEnabled)
            dbkOds("descr <%s> isB %d isCy %d", info.descr ? info.descr : "NULL", int(info.isBlocked),
                   int(info.cycleDetected));
        info.valid = true;
    } catch (...) {
        if (dbkDebugEnabled) dbkOds("ERROR : getChain: exception raised");
        info.valid = false;
    }
}

}  // namespace kvn
