// Debugging an ASP.NET page: the page's browser is started, stale worker processes are ended, and
// the worker that serves the page announces its process id by a file in a folder of the
// runtime's temporary ASP.NET files; the session then attaches to it.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "DbkAssert.h"
#include "DbkOs.h"
#include "DbkTrace.h"
#include "ManagedProcSeam.h"
#include "W32Dbk.h"
#include "WMCProc.h"
#include "WMCShMemPCntrl.h"
#include "WindowsVersion.h"

namespace {

// Enables or clears the debug privilege of this process.
bool setDebugPrivilege(bool on) {
    static LUID luid;
    static bool looked = false, found = false;
    if (!looked) {
        looked = true;
        found = LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &luid) != 0;
    }
    if (!found) {
        if (dbkDebugEnabled) dbkOds("unable to lookup SE_DEBUG_NAME");
        return false;
    }
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        if (dbkDebugEnabled) dbkOds("unable to get process token");
        return false;
    }
    TOKEN_PRIVILEGES tp;
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Luid = luid;
    tp.Privileges[0].Attributes = on ? SE_PRIVILEGE_ENABLED : 0;
    bool ok = AdjustTokenPrivileges(token, FALSE, &tp, sizeof tp, nullptr, nullptr) != 0;
    if (!ok && dbkDebugEnabled) dbkOds("unable to adjust SE_DEBUG privilege");
    CloseHandle(token);
    return ok;
}

// Deletes a directory with everything in it.
void delDir(const std::string& dir) {
    std::string pattern = dir + "\\*";
    if (dbkDebugEnabled) dbkOds("deldir searching dir %s\n", dir.c_str());
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (std::strcmp(fd.cFileName, ".") == 0 || std::strcmp(fd.cFileName, "..") == 0) continue;
            std::string entry = dir + "\\" + fd.cFileName;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                delDir(entry);
            } else {
                if (dbkDebugEnabled) dbkOds("delDir: deleting file %s\n", entry.c_str());
                DeleteFileA(entry.c_str());
            }
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    BOOL ok = RemoveDirectoryA(dir.c_str());
    if (dbkDebugEnabled)
        dbkOds("deleting directory %s->%s %d last err 0x%x\n", dir.c_str(), ok ? "OK" : "FAIL", int(ok),
               unsigned(ok ? 0 : GetLastError()));
}

// The runtime's folder of temporary ASP.NET files; empty when the runtime does not say.
std::string getAspTempDir() {
    std::string dir;
    HMODULE inst = LoadLibraryA("mscoree");
    dbkAssert(inst);
    if (inst) {
        using GetCORSystemDirectoryFn = HRESULT(STDAPICALLTYPE*)(LPWSTR, DWORD, DWORD*);
        auto getDir = reinterpret_cast<GetCORSystemDirectoryFn>(
            reinterpret_cast<void*>(GetProcAddress(inst, "GetCORSystemDirectory")));
        if (getDir) {
            wchar_t wide[520];
            DWORD len = 0;
            HRESULT hr = getDir(wide, 520, &len);
            dbkAssert(SUCCEEDED(hr));
            if (SUCCEEDED(hr)) {
                wide[519] = 0;
                if (dbkDebugEnabled) dbkOds("CORSystemDirectory %S", wide);
                char utf[1600];
                int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf, sizeof utf, nullptr, nullptr);
                if (dbkDebugEnabled) dbkOds("CORSystemDirectory utf %s len %d", n > 0 ? utf : "", n);
                if (n > 1) dir = std::string(utf) + "\\Temporary ASP.NET Files";
            }
        }
    }
    if (dbkDebugEnabled) dbkOds("getAspTempDir()-> >%s<", dir.c_str());
    return dir;
}

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Ends every listed process whose file name is the worker's.
void endOldWorkers(WMCPCntrl* pcntrl, const char* workerName, bool adjustPrivilege) {
    std::unique_ptr<WMCProcListReply> list(pcntrl->enumProcs());
    if (!list || list->procs.empty()) return;
    if (adjustPrivilege) setDebugPrivilege(true);
    for (const WMCProcRec& rec : list->procs) {
        const char* name = rec.name ? rec.name : "";
        const char* base = std::strrchr(name, '\\');
        base = base ? base + 1 : name;
        if (_stricmp(base, workerName) != 0) continue;
        HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, rec.pid);
        if (h) {
            if (dbkDebugEnabled) dbkOds("Terminating old %s pid %d", name, int(rec.pid));
            TerminateProcess(h, UINT(-1));
            CloseHandle(h);
        } else if (dbkDebugEnabled) {
            dbkOds("could not open process %s pid %d", name, int(rec.pid));
        }
    }
    if (adjustPrivilege) setDebugPrivilege(false);
}

// Starts the page's launcher: its program (quoted, or up to the first blank), its own
// arguments, then the page. A page path with a blank is quoted, so that it stays one argument.
DbkRetVal startLauncher(const std::string& launcher, const char* page, HANDLE& process) {
    process = nullptr;
    const char* s = launcher.c_str();
    while (*s && std::isspace(static_cast<unsigned char>(*s))) ++s;
    const char* exeStart = s;
    const char* exeEnd = nullptr;
    const char* rest = nullptr;
    if (*s == '"') {
        exeStart = s + 1;
        exeEnd = std::strchr(exeStart, '"');
        rest = exeEnd ? exeEnd + 1 : nullptr;
    } else if (*s) {
        exeEnd = s;
        while (*exeEnd && !std::isspace(static_cast<unsigned char>(*exeEnd))) ++exeEnd;
        rest = exeEnd;
    }
    if (dbkDebugEnabled)
        dbkOds("exestart 0x%x exeend 0x%x", unsigned(exeStart - launcher.c_str()),
               exeEnd ? unsigned(exeEnd - launcher.c_str()) : 0u);
    if (!exeEnd || exeEnd == exeStart) return DbkRetVal(DbkErr_CANNOT_SPAWN_LAUNCHER, false);
    std::string exe(exeStart, exeEnd);
    while (rest && *rest && std::isspace(static_cast<unsigned char>(*rest))) ++rest;
    std::string extra = rest ? rest : "";
    std::string pagePath = page;
    if (pagePath.find(' ') != std::string::npos) pagePath = "\"" + pagePath + "\"";
    std::string cmdLine = "\"" + exe + "\" ";
    if (!extra.empty()) cmdLine += extra + " ";
    cmdLine += pagePath;

    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_FORCEOFFFEEDBACK;
    PROCESS_INFORMATION pi;
    std::memset(&pi, 0, sizeof pi);
    std::string line = cmdLine;
    BOOL ok = CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                             &si, &pi);
    if (dbkDebugEnabled) dbkOds("iexplore spawn  launch <%s> args <%s>->%d", exe.c_str(), cmdLine.c_str(), int(ok));
    if (ok) {
        CloseHandle(pi.hThread);
        process = pi.hProcess;
    }
    return DbkRetVal();
}

}  // namespace

DbkRetVal W32Dbk::mkAspNetProc(DbkProcId_t* dbkPid, IProc** proc, IDbkProcClntOps* callBacks, const char* path,
                               const char* launcherPath, const char* symPath) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W32Dbk::mkAspNetProc() %s", path ? path : "");
    std::string launcher = launcherPath ? launcherPath : "";
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    if (dot) {
        if (_stricmp(dot + 1, "aspx") == 0 || _stricmp(dot + 1, "asmx") == 0) {
            std::string fromEnv;
            if (os_getenvAll("DBK_LAUNCHER", fromEnv)) {
                launcher = fromEnv;
                if (dbkDebugEnabled) dbkOds("setting launcher %s", launcher.c_str());
            }
        }
        if (dbkDebugEnabled) dbkOds("suffix %s", dot + 1);
    }
    bool page = path && !launcher.empty() && dot &&
                (_strnicmp(dot, ".aspx", 5) == 0 || _strnicmp(dot, ".asmx", 5) == 0 || _strnicmp(dot, ".ashx", 5) == 0);
    if (!page) return DbkRetVal(DbkErr_INVALID_REQUEST, false);

    bool w3wpSystem = isNtVersion(5, 2, true);
    const char* workerName = w3wpSystem ? "w3wp.exe" : "aspnet_wp.exe";
    // Without the managed-code back end nothing could take the worker: no server is started.
    if (!managedProcsAvailable()) return DbkRetVal(DbkErr_EXETYPE_NOT_SUPPORTED, false);
    WMCPCntrl* pcntrl = newLocalPCntrl();
    if (!pcntrl) return DbkRetVal(DbkErr_CANNOT_CONNECT, false);
    endOldWorkers(pcntrl, workerName, w3wpSystem);

    HANDLE launcherProcess = nullptr;
    if (!dbkLogIsRemoteHost()) {
        DbkRetVal rv = startLauncher(launcher, path, launcherProcess);
        if (rv.isErr()) {
            pcntrl->destruct();
            delete pcntrl;
            return rv;
        }
    }

    WMCProc* attached = nullptr;
    DbkRetVal startResult;
    std::string aspDir = getAspTempDir();
    if (!aspDir.empty()) {
        std::string mark = aspDir + "\\Tovrandel_dbk_260";
        bool markFound = fileExists(mark);
        if (!markFound) {
            if (FILE* f = std::fopen(mark.c_str(), "wb")) {
                std::fputs("10.5", f);
                std::fclose(f);
            }
        }
        if (dbkDebugEnabled) dbkOds("mark file %s found %d", mark.c_str(), int(markFound));

        WIN32_FIND_DATAA fd;
        HANDLE found = FindFirstFileA((aspDir + "\\Tovrandel.dbk_*").c_str(), &fd);
        if (found != INVALID_HANDLE_VALUE) {
            bool announced = false;
            do {
                if (std::strcmp(fd.cFileName, ".") == 0 || std::strcmp(fd.cFileName, "..") == 0) continue;
                if (!announced && dbkDebugEnabled) dbkOds(" existing directory found");
                announced = true;
                std::string entry = aspDir + "\\" + fd.cFileName;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    if (dbkDebugEnabled) dbkOds("delete directory %s", entry.c_str());
                    delDir(entry);
                } else {
                    if (dbkDebugEnabled) dbkOds("delete file %s", entry.c_str());
                    DeleteFileA(entry.c_str());
                }
            } while (FindNextFileA(found, &fd));
            FindClose(found);
        }

        char ownDir[MAX_PATH + 64];
        std::snprintf(ownDir, sizeof ownDir, "%s\\Tovrandel.dbk_%d", aspDir.c_str(), int(GetCurrentProcessId()));
        if (dbkDebugEnabled) dbkOds("creating directory %s\n", ownDir);
        if (!CreateDirectoryA(ownDir, nullptr)) {
            if (dbkDebugEnabled) dbkOds("Create Directory %s failed\n", ownDir);
        } else {
            HANDLE change = FindFirstChangeNotificationA(ownDir, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
            DWORD rc =
                change != INVALID_HANDLE_VALUE ? WaitForSingleObject(change, markFound ? 15000 : 35000) : WAIT_FAILED;
            if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
            if (rc != WAIT_OBJECT_0) {
                if (dbkDebugEnabled) dbkOds("timed out ..\n");
            } else {
                std::string pidPattern = std::string(ownDir) + "\\*.pid";
                HANDLE pidFind = FindFirstFileA(pidPattern.c_str(), &fd);
                if (pidFind != INVALID_HANDLE_VALUE) {
                    FindClose(pidFind);
                    std::string name = fd.cFileName;
                    if (name.size() > 4 && name.find('.') != std::string::npos) {
                        uint32_t workerPid = uint32_t(std::strtoul(name.c_str(), nullptr, 10));
                        if (dbkDebugEnabled)
                            dbkOds("found file %s in %s pid %d\n", name.c_str(), ownDir, int(workerPid));
                        WMCPCntrl* attachClient = pcntrl;
                        pcntrl = nullptr;  // the attach takes it, or ends it
                        startResult = startManaged(attachClient, dbkPid, proc, callBacks, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, symPath, int32_t(workerPid), 0, &attached);
                        if (attached) {
                            attached->setLauncherProcess(launcherProcess);
                            launcherProcess = nullptr;
                            if (dbkDebugEnabled) dbkOds("attach succeeded");
                        }
                        std::string pidFile = std::string(ownDir) + "\\" + name;
                        for (int attempt = 0; attempt < 5; ++attempt) {
                            if (FILE* f = std::fopen(pidFile.c_str(), "ab")) {
                                std::fputs("\n", f);
                                std::fclose(f);
                                break;
                            }
                            Sleep(100);
                        }
                        if (dbkDebugEnabled) dbkOds("deleting %s", pidFile.c_str());
                        DeleteFileA(pidFile.c_str());
                    }
                }
            }
            if (dbkDebugEnabled) dbkOds("deleting directory %s", ownDir);
            delDir(ownDir);
        }
    }

    if (!attached) {
        if (launcherProcess) TerminateProcess(launcherProcess, 0);
        if (pcntrl) {
            pcntrl->destruct();
            delete pcntrl;
        }
        if (launcherProcess) CloseHandle(launcherProcess);
        return DbkRetVal(DbkErr_CANNOT_ATTACH_ASPNET, false);
    }
    return startResult;
}
