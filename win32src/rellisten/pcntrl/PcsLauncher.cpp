// The native launcher of PROC_START: starts the program under this worker's Win32 debugging and,
// as soon as the program loads the runtime, has the runtime attach and lets the program go on
// without this thread.
#include <windows.h>

#include <cstring>
#include <string>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "PCSProcState.h"
#include "PcsAlloc.h"
#include "PcsCommands.h"
#include "PcsText.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

namespace {

struct LauncherArgs {
    WMCPcntrlSrv* srv;
    CmdProcStart* cmd;
    WMCProcStartReply* reply;
    HANDLE startEv, readyEv;
};

const char* launcherEventName(DWORD code) {
    static const char* const names[] = {
        "EXCEPTION_DEBUG_EVENT",   "CREATE_THREAD_DEBUG_EVENT", "CREATE_PROCESS_DEBUG_EVENT",
        "EXIT_THREAD_DEBUG_EVENT", "EXIT_PROCESS_DEBUG_EVENT",  "LOAD_DLL_DEBUG_EVENT",
        "UNLOAD_DLL_DEBUG_EVENT",  "OUTPUT_DEBUG_STRING_EVENT", "RIP_EVENT"};
    return code >= 1 && code <= 9 ? names[code - 1] : "UNKNOWN_EVENT";
}

void launcherTraceException(const EXCEPTION_RECORD& r) {
    struct Named {
        DWORD code;
        const char* name;
    };
    static const Named named[] = {
        {DBG_CONTROL_C, "DBG_CONTROL_C"},
        {EXCEPTION_DATATYPE_MISALIGNMENT, "EXCEPTION_DATATYPE_MISALIGNMENT"},
        {EXCEPTION_SINGLE_STEP, "EXCEPTION_SINGLE_STEP"},
        {EXCEPTION_NONCONTINUABLE_EXCEPTION, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
        {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
        {EXCEPTION_FLT_DENORMAL_OPERAND, "EXCEPTION_FLT_DENORMAL_OPERAND"},
        {EXCEPTION_FLT_DIVIDE_BY_ZERO, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
        {EXCEPTION_FLT_INEXACT_RESULT, "EXCEPTION_FLT_INEXACT_RESULT"},
        {EXCEPTION_FLT_INVALID_OPERATION, "EXCEPTION_FLT_INVALID_OPERATION"},
        {EXCEPTION_FLT_OVERFLOW, "EXCEPTION_FLT_OVERFLOW"},
        {EXCEPTION_FLT_STACK_CHECK, "EXCEPTION_FLT_STACK_CHECK"},
        {EXCEPTION_FLT_UNDERFLOW, "EXCEPTION_FLT_UNDERFLOW"},
        {EXCEPTION_INT_DIVIDE_BY_ZERO, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {EXCEPTION_INT_OVERFLOW, "EXCEPTION_INT_OVERFLOW"},
        {EXCEPTION_PRIV_INSTRUCTION, "EXCEPTION_PRIV_INSTRUCTION"},
    };
    unsigned at = unsigned(uintptr_t(r.ExceptionAddress));
    for (const Named& n : named)
        if (n.code == r.ExceptionCode) {
            dbkOds("%s at 0x%x", n.name, at);
            return;
        }
    if (r.ExceptionCode == EXCEPTION_BREAKPOINT) {
        dbkOds("BREAKPOINT exception at 0x%x", at);
    } else if (r.ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        ULONG_PTR kind = r.NumberParameters > 0 ? r.ExceptionInformation[0] : 2;
        dbkOds("EXCEPTION_ACCESS_VIOLATION at 0x%x: %s of 0x%x", at,
               kind == 0   ? "read"
               : kind == 1 ? "write"
                           : "other",
               unsigned(r.NumberParameters > 1 ? r.ExceptionInformation[1] : 0));
    } else if (r.ExceptionCode == 0x40000005) {
        dbkOds("EXCEPTION_STATUS_VDM_EVENT");
    } else {
        dbkOds("UNKNOWN exception code 0x%x", unsigned(r.ExceptionCode));
    }
}

// The name of a loaded library as the debuggee holds it, as UTF-8; empty when it cannot be read.
std::string launcherDllName(DWORD pid, const LOAD_DLL_DEBUG_INFO& dll) {
    std::string name;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) return name;
    void* namePtr = nullptr;
    SIZE_T got = 0;
    if (dll.lpImageName && ReadProcessMemory(process, dll.lpImageName, &namePtr, sizeof namePtr, &got) &&
        got == sizeof namePtr && namePtr) {
        auto* at = static_cast<const char*>(namePtr);
        if (dll.fUnicode) {
            std::wstring wide;
            WCHAR unit = 0;
            while (wide.size() < 1024 && ReadProcessMemory(process, at + 2 * wide.size(), &unit, 2, &got) && got == 2 &&
                   unit)
                wide.push_back(unit);
            name = pcsUtf8(wide.c_str());
        } else {
            char c = 0;
            while (name.size() < 1024 && ReadProcessMemory(process, at + name.size(), &c, 1, &got) && got == 1 && c)
                name.push_back(c);
        }
    }
    if (dbkDebugEnabled)
        dbkOds(" uniRC %d strCount %d imageName(0x%x)<%s> base 0x%x fUnicode %d", 1, int(name.size()),
               unsigned(uintptr_t(namePtr)), name.c_str(), unsigned(uintptr_t(dll.lpBaseOfDll)), int(dll.fUnicode));
    CloseHandle(process);
    if (name.size() > 1024) name.resize(1024);
    return name;
}

bool launcherIsRuntime(const std::string& name) {
    if (name.size() <= 4) return false;
    size_t slash = name.find_last_of('\\');
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    if (dbkDebugEnabled) dbkOds("dll %s", file.c_str());
    return lstrcmpiA(file.c_str(), "MSCOREE.DLL") == 0;
}

// Hands the debuggee to the runtime; true when this thread may stop debugging it.
bool launcherHandOver(ICorDebug* corDbg, DWORD pid) {
    static DbkTimingInfo timing("DebugActiveProcess", __FILE__, __LINE__);
    EntryTrace scope(timing);
    ICorDebugProcess* process = nullptr;
    HRESULT hr = corDbg ? corDbg->DebugActiveProcess(pid, FALSE, &process) : E_POINTER;
    bool attached = SUCCEEDED(hr) && process;
    if (dbkDebugEnabled) dbkOds("DebugActiveProcess(%d)->%s", int(pid), attached ? "OK" : "failed");
    // The runtime's CREATE_PROCESS brings the process to the server.
    if (process) process->Release();
    using KillOnExitFn = BOOL(WINAPI*)(BOOL);
    auto killOnExit = reinterpret_cast<KillOnExitFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "DebugSetProcessKillOnExit")));
    if (!attached || !killOnExit) return false;
    BOOL rc = killOnExit(FALSE);
    if (dbkDebugEnabled) dbkOds("detach RC->%d", int(rc));
    return rc != 0;
}

void launcherDebugLoop(ICorDebug* corDbg, DWORD pid) {
    for (bool stop = false; !stop;) {
        DEBUG_EVENT ev{};
        if (!WaitForDebugEvent(&ev, INFINITE)) break;
        DWORD status = DBG_CONTINUE;
        bool runtimeLoaded = false;
        switch (ev.dwDebugEventCode) {
            case EXCEPTION_DEBUG_EVENT:
                if (ev.u.Exception.dwFirstChance &&
                    ev.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                    status = DBG_EXCEPTION_NOT_HANDLED;
                break;
            case CREATE_PROCESS_DEBUG_EVENT:
                if (ev.u.CreateProcessInfo.hFile) CloseHandle(ev.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                runtimeLoaded = launcherIsRuntime(launcherDllName(ev.dwProcessId, ev.u.LoadDll));
                if (runtimeLoaded && dbkDebugEnabled) dbkOds("MSCOREE detected");
                if (ev.u.LoadDll.hFile) CloseHandle(ev.u.LoadDll.hFile);
                break;
            case EXIT_PROCESS_DEBUG_EVENT: stop = true; break;
            default: break;
        }
        if (dbkDebugEnabled) {
            dbkOds("%s %s(%d) pId 0x%x tId 0x%x", "waitForEv32: continuing native event",
                   launcherEventName(ev.dwDebugEventCode), int(ev.dwDebugEventCode), unsigned(ev.dwProcessId),
                   unsigned(ev.dwThreadId));
            if (ev.dwDebugEventCode == EXCEPTION_DEBUG_EVENT) launcherTraceException(ev.u.Exception.ExceptionRecord);
        }
        ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, status);
        if (runtimeLoaded && !stop && launcherHandOver(corDbg, pid)) stop = true;
    }
}

DWORD WINAPI natMgrThreadStart(void* param) {
    LauncherArgs& a = *static_cast<LauncherArgs*>(param);
    static DbkTimingInfo timing("natMgrThreadStart", __FILE__, __LINE__);
    EntryTrace scope(timing);
    if (dbkDebugEnabled) dbkOds("natMgrThreadStarted");
    // Both events exist (the caller checked): only a fault of ours fails this wait.
    DWORD rc = WaitForSingleObject(a.startEv, INFINITE);
    dbkAssert(rc == WAIT_OBJECT_0);
    std::string line = pcsStartCommandLine(*a.cmd);
    std::vector<char> lineBuf(line.begin(), line.end());
    lineBuf.push_back(0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEOFFFEEDBACK;
    startup.wShowWindow = SW_RESTORE;
    PROCESS_INFORMATION info{};
    // The command's environment and directory are not used: the program gets the worker's.
    BOOL created = CreateProcessA(a.cmd->path, lineBuf.data(), nullptr, nullptr, TRUE,
                                  DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS | CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS,
                                  nullptr, nullptr, &startup, &info);
    if (dbkDebugEnabled)
        dbkOds("CreateProcess(path %s args %s cwd %s) -> %d", a.cmd->path ? a.cmd->path : "", lineBuf.data(), "",
               int(created));
    if (created) {
        CloseHandle(info.hThread);
        auto* state = pcsNew<PCSProcState>(info.dwProcessId, info.hProcess, a.cmd->dbkProcId, a.cmd->symPath, nullptr);
        // Started here, so ended here when the client goes, also once the runtime has it.
        state->started = true;
        a.srv->procList.append(state);
        a.srv->mkWaitHandleVec();
        a.reply->rc = DbkRetVal();
        a.reply->osPid = info.dwProcessId;
        a.reply->procValue = uint32_t(uintptr_t(info.hProcess));
    }
    // A reference of its own: a later PROC_START may replace the server's connection first.
    ICorDebug* corDbg = a.srv->corDbg;
    if (corDbg) corDbg->AddRef();
    SetEvent(a.readyEv);
    if (created) launcherDebugLoop(corDbg, info.dwProcessId);
    if (corDbg) corDbg->Release();
    if (dbkDebugEnabled) dbkOds("native thread mgr thread exiting");
    return 0;
}

}  // namespace

std::string pcsStartCommandLine(const CmdProcStart& cmd) {
    std::string line = std::string("\"") + (cmd.path ? cmd.path : "") + "\"";
    if (cmd.args && *cmd.args) line += std::string(" ") + cmd.args;
    return line;
}

void pcsStartNativeLauncher(WMCPcntrlSrv& srv, CmdProcStart& cmd, WMCProcStartReply& reply) {
    LauncherArgs args{&srv, &cmd, &reply, CreateEventA(nullptr, TRUE, FALSE, nullptr),
                      CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    // Without its two events the launcher thread could outlive the command it is handed: nothing
    // is started and the reply stays the start's failure.
    if (!args.startEv || !args.readyEv) {
        if (dbkDebugEnabled) dbkOds("native launcher: no events (%u); nothing started", unsigned(GetLastError()));
        if (args.startEv) CloseHandle(args.startEv);
        if (args.readyEv) CloseHandle(args.readyEv);
        return;
    }
    HANDLE thread = CreateThread(nullptr, 0, natMgrThreadStart, &args, 0, nullptr);
    if (thread) {
        SetEvent(args.startEv);
        static DbkTimingInfo timing("Waiting for native thread startup..", __FILE__, __LINE__);
        EntryTrace scope(timing);
        // A valid event: only a fault of ours fails this wait.
        DWORD rc = WaitForSingleObject(args.readyEv, INFINITE);
        dbkAssert(rc == WAIT_OBJECT_0);
        CloseHandle(thread);
    }
    CloseHandle(args.startEv);
    CloseHandle(args.readyEv);
}
