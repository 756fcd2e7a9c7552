// PROC_START: a debuggee created by the runtime, attached by it, or started under this worker's
// own Win32 debugging by a launcher thread that hands it to the runtime once it loads the runtime.
#include <windows.h>

#include <cstring>
#include <string>

#include "PcsRefused.h"
#include "DbkTrace.h"
#include "PCSProcState.h"
#include "PcsAlloc.h"
#include "PcsCommands.h"
#include "PcsText.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

namespace {

// Process ids travel in 9 bits of the event word.
constexpr uint32_t startDbkPIdLimit = 512;

const DbkRetVal startFailed(DbkErr_PROC_CREATE_ERROR, false);

// The environment must hold exactly nEnvVars strings, then the empty string, within its size.
bool startEnvironmentSound(const CmdProcStart& cmd) {
    if (!cmd.env) return cmd.envBytes == 0;
    size_t units = size_t(cmd.envBytes) / 2;
    size_t at = 0;
    int32_t strings = 0;
    while (at < units && cmd.env[at] != 0) {
        while (at < units && cmd.env[at] != 0) ++at;
        if (at == units) return false;
        ++at;
        ++strings;
    }
    return at < units && strings == cmd.nEnvVars;
}

void startAdopt(WMCPcntrlSrv& srv, const CmdProcStart& cmd, WMCProcStartReply& reply, uint32_t osPid,
                ICorDebugProcess* process) {
    HANDLE handle = nullptr;
    // Without the runtime's handle the debuggee's end is learnt from the runtime alone.
    if (pcsRefused(process->GetHandle(&handle), "GetHandle")) handle = nullptr;
    auto* state = pcsNew<PCSProcState>(osPid, handle, cmd.dbkProcId, cmd.symPath, process);
    state->started = cmd.attachId < 0;
    srv.procList.append(state);
    srv.mkWaitHandleVec();
    reply.rc = DbkRetVal();
    reply.osPid = osPid;
    reply.procValue = uint32_t(uintptr_t(handle));
}

void startAttach(WMCPcntrlSrv& srv, const CmdProcStart& cmd, WMCProcStartReply& reply) {
    static DbkTimingInfo timing("DebugActiveProcess", __FILE__, __LINE__);
    EntryTrace scope(timing);
    ICorDebugProcess* process = nullptr;
    HRESULT hr = srv.corDbg->DebugActiveProcess(DWORD(cmd.attachId), FALSE, &process);
    bool ok = SUCCEEDED(hr) && process;
    if (dbkDebugEnabled) dbkOds("DebugActiveProcess(%d)->%s", int(cmd.attachId), ok ? "OK" : "failed");
    if (ok) startAdopt(srv, cmd, reply, uint32_t(cmd.attachId), process);
}

void startThroughRuntime(WMCPcntrlSrv& srv, const CmdProcStart& cmd, WMCProcStartReply& reply) {
    std::string line = pcsStartCommandLine(cmd);
    // What follows the first ";" is not passed on.
    size_t cut = line.find(';');
    if (cut != std::string::npos) line.resize(cut);
    std::wstring wLine = pcsWide(line.c_str());
    std::wstring wPath = pcsWide(cmd.path ? cmd.path : "");
    std::wstring wDir = pcsWide(cmd.workDir && *cmd.workDir ? cmd.workDir : ".");
    if (cmd.env && dbkDebugEnabled) dbkOds("env vars %d ", int(cmd.nEnvVars));
    static DbkTimingInfo timing("WMCPcntrlSrv::doStartCmd", __FILE__, __LINE__);
    EntryTrace scope(timing);
    if (dbkDebugEnabled)
        dbkOds("CreateProcess path <%s> args <%s> cwd <%s>", pcsUtf8(wPath.c_str()).c_str(),
               pcsUtf8(wLine.c_str()).c_str(), pcsUtf8(wDir.c_str()).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::vector<WCHAR> lineBuf(wLine.begin(), wLine.end());
    lineBuf.push_back(0);
    // The block is UTF-16, as the client sends it.
    DWORD flags = CREATE_NEW_CONSOLE | (cmd.env ? CREATE_UNICODE_ENVIRONMENT : 0);
    ICorDebugProcess* process = nullptr;
    void* processOut = nullptr;
    HRESULT hr = srv.corDbg->CreateProcess(const_cast<WCHAR*>(wPath.c_str()), lineBuf.data(), nullptr, nullptr, TRUE,
                                           flags, const_cast<DbkEnvChar*>(cmd.env), const_cast<WCHAR*>(wDir.c_str()),
                                           &startup, &info, 0, &processOut);
    process = static_cast<ICorDebugProcess*>(processOut);
    bool ok = SUCCEEDED(hr) && process;
    if (dbkDebugEnabled)
        dbkOds("CreateProcess(%s %s)->%s err 0x%x", pcsUtf8(wPath.c_str()).c_str(), pcsUtf8(lineBuf.data()).c_str(),
               ok ? "OK" : "failed", unsigned(GetLastError()));
    if (!ok) return;
    if (info.hThread) CloseHandle(info.hThread);
    if (info.hProcess) CloseHandle(info.hProcess);
    startAdopt(srv, cmd, reply, info.dwProcessId, process);
}

}  // namespace

void WMCPcntrlSrv::doStartCmd(CmdProcStart& cmd, WMCProcStartReply& reply) {
    if (dbkDebugEnabled)
        dbkOds("doStartCmd:path %s args %s dbkId %d", cmd.path ? cmd.path : "", cmd.args ? cmd.args : "",
               int(cmd.dbkProcId));
    reply.rc = startFailed;
    reply.osPid = uint32_t(-1);
    reply.procValue = 0;
    if (cmd.dbkProcId >= startDbkPIdLimit) {
        if (dbkDebugEnabled) dbkOds("dbkPId %d does not fit the event word", int(cmd.dbkProcId));
        return;
    }
    if (!startEnvironmentSound(cmd)) {
        if (dbkDebugEnabled) dbkOds("environment block does not hold %d strings", int(cmd.nEnvVars));
        return;
    }
    if (cmd.attachId < -2) {
        // Neither a process to attach to nor a way to start one: nothing is started.
        if (dbkDebugEnabled) dbkOds("invalid pid arg for createProcess: %d", int(cmd.attachId));
        return;
    }
    if (initCorDebug()) return;
    if (cmd.attachId >= 0)
        startAttach(*this, cmd, reply);
    else if (cmd.attachId == -1)
        startThroughRuntime(*this, cmd, reply);
    else
        pcsStartNativeLauncher(*this, cmd, reply);
}
