// ENUM_PROCS: the managed processes of this machine, as the runtime's process publisher lists them,
// with the worker's debug privilege switched on meanwhile where the system needs it.
#include <windows.h>

#include <string>
#include <vector>

#include "CorDebugCallback.h"
#include "DbkTrace.h"
#include "PcsText.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

namespace {

// The systems of version 5.2 need the privilege to look into other users' processes.
bool osNeedsDebugPrivilege() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version)) return false;
    return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5 && version.dwMinorVersion == 2;
}

bool enableDebugPrivilege(bool enable) {
    static bool looked = false;
    static LUID debugLuid;
    if (!looked) {
        if (!LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &debugLuid)) {
            if (dbkDebugEnabled) dbkOds("unable to lookup SE_DEBUG_NAME");
            return false;
        }
        looked = true;
    }
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        if (dbkDebugEnabled) dbkOds("unable to get process token");
        return false;
    }
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid = debugLuid;
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    bool ok = AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr) != 0;
    if (!ok && dbkDebugEnabled) dbkOds("unable to adjust SE_DEBUG privilege");
    CloseHandle(token);
    return ok;
}

void enumReleaseTraced(IUnknown* intf, const char* text) {
    ULONG refs = intf->Release();
    if (dbkDebugEnabled) dbkOds(text, int(refs));
}

}  // namespace

void WMCPcntrlSrv::doEnumProcsCmd() {
    WMCProcListReply reply;
    std::vector<std::string> names;
    std::vector<WMCProcRec> found;
    bool privileged = osNeedsDebugPrivilege();
    if (privileged) enableDebugPrivilege(true);
    void* out = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_CorpubPublish, nullptr, CLSCTX_INPROC_SERVER, IID_ICorPublish, &out);
    if (SUCCEEDED(hr) && out) {
        auto* publish = static_cast<ICorPublish*>(out);
        ICorPublishProcessEnum* processes = nullptr;
        if (SUCCEEDED(publish->EnumProcesses(COR_PUB_MANAGEDONLY, &processes)) && processes) {
            ICorPublishProcess* process = nullptr;
            ULONG fetched = 0;
            while (processes->Next(1, &process, &fetched) == S_OK && fetched == 1 && process) {
                unsigned id = 0;
                BOOL managed = FALSE;
                process->GetProcessID(&id);
                process->IsManaged(&managed);
                names.push_back(pcsTwoStepText([&](ULONG32 size, ULONG32* length, WCHAR* text) {
                    return process->GetDisplayName(size, length, text);
                }));
                found.push_back({uint32_t(id), nullptr, uint32_t(managed ? 1 : 0)});
                if (dbkDebugEnabled)
                    dbkOds("doEnumProcsCmd() pid %d isM %d name %s", int(id), int(managed), names.back().c_str());
                enumReleaseTraced(process, " RELINTF iProcess ref %d");
                process = nullptr;
            }
            enumReleaseTraced(processes, " RELINTF iProcessEnum ref %d");
        }
        enumReleaseTraced(publish, " RELINTF iPublish ref %d");
    }
    for (size_t i = 0; i < found.size(); ++i) found[i].name = names[i].c_str();
    reply.procs = found;
    reply.rc = DbkRetVal();
    reply.put(channel);
    if (privileged) enableDebugPrivilege(false);
}
