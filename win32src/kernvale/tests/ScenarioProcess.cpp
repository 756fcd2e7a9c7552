// Starting the scenario runner and reading what it and the stand-ins left.
#include "ScenarioProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "ChildProgram.h"

std::string readFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string binDir() {
    std::string dir = testchild::binDir();
    dir.pop_back();
    return dir;
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void EnvScope::set(const std::string& name, const std::string& value) {
    char buf[32768];
    DWORD n = GetEnvironmentVariableA(name.c_str(), buf, sizeof buf);
    saved.push_back({name, {n > 0 && n < sizeof buf, std::string(buf, n < sizeof buf ? n : 0)}});
    SetEnvironmentVariableA(name.c_str(), value.c_str());
}

EnvScope::~EnvScope() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        SetEnvironmentVariableA(it->first.c_str(), it->second.first ? it->second.second.c_str() : nullptr);
}

ScenarioProcess::ScenarioProcess(KernelBuild b) : build(b) { CreateDirectoryA(path("trace").c_str(), nullptr); }

ScenarioProcess::~ScenarioProcess() = default;

std::string ScenarioProcess::folder() const {
    switch (build) {
        case KernelBuild::deliverable: return binDir() + "\\kernvale_bare";
        case KernelBuild::managedStandIn: return binDir() + "\\kernvale_managed";
        case KernelBuild::managedWithoutOstrel: return binDir() + "\\kernvale_managed_plain";
        case KernelBuild::managedNoRuntime: return binDir() + "\\kernvale_noruntime";
        case KernelBuild::managedNoServer: return binDir() + "\\kernvale_noserver";
        default: return binDir() + "\\kernvale_fixture";
    }
}

bool ScenarioProcess::run(const std::string& args, DWORD ms) {
    {
        std::ofstream script(path("pcntrl.script"), std::ios::binary);
        for (const std::string& l : pcntrlScript) script << l << "\n";
    }
    EnvScope scope;
    scope.set("DBK_DEBUG", "rcomm,entrytrace,eval,clntop,dbkapi");
    scope.set("DBK_DEBUG_OUTDIR", path("trace"));
    scope.set("PCNTRL_FIXTURE_LOG", path("pcntrl.log"));
    scope.set("PCNTRL_FIXTURE_SCRIPT", path("pcntrl.script"));
    scope.set("SUBKERNEL_LOG", path("subkernel.log"));
    if (subKernel) {
        char old[32768];
        DWORD n = GetEnvironmentVariableA("PATH", old, sizeof old);
        scope.set("PATH",
                  binDir() + "\\kernvale_fixture\\" + subKernelFolder + ";" + std::string(old, n < sizeof old ? n : 0));
    }
    for (const auto& [name, value] : env) scope.set(name, value);

    std::string outPath = path("out.txt");
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    testchild::ChildStart start;
    start.cmd = "\"" + folder() + "\\kernvale_scenarios.exe\" " + args;
    start.dir = dir.str();
    start.in = nullptr;
    start.out = start.err = out;
    start.waitMs = ms;
    start.endWhenLate = true;
    testchild::ChildOutcome child = testchild::startChild(std::move(start));
    CloseHandle(out);
    if (!child.started) {
        ADD_FAILURE() << "the scenario runner did not start: " << child.startError;
        return false;
    }
    exitCode = child.exitCode;
    output = readFileText(outPath);
    return child.ended;
}

std::string ScenarioProcess::trace() const {
    std::string all;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(path("trace\\*.log").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return all;
    do all += readFileText(path("trace\\") + fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return all;
}

std::string ScenarioProcess::subKernelLog() const { return readFileText(path("subkernel.log")); }

std::vector<std::string> ScenarioProcess::pcntrlMessages() const {
    std::string all = readFileText(path("pcntrl.log"));
    std::vector<std::string> messages;
    for (size_t at = 0; at + 4 <= all.size();) {
        uint32_t n = 0;
        std::memcpy(&n, all.data() + at, 4);
        at += 4;
        if (at + n > all.size()) break;
        messages.push_back(all.substr(at, n));
        at += n;
    }
    return messages;
}

bool ScenarioProcess::pcntrlEnded(DWORD ms) const {
    // The server holds its log open for writing as long as it runs: a reader that allows no other
    // writer gets the file only once it has ended.
    const std::string log = path("pcntrl.log");
    for (const DWORD until = GetTickCount() + ms;;) {
        HANDLE h = CreateFileA(log.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return true;
        }
        if (GetLastError() != ERROR_SHARING_VIOLATION || int32_t(GetTickCount() - until) >= 0) return false;
        Sleep(20);
    }
}

bool ScenarioProcess::pcntrlStarted() const {
    return GetFileAttributesA(path("pcntrl.log").c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> ScenarioProcess::lines(const std::string& prefix) const {
    std::vector<std::string> found;
    std::istringstream in(output);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.compare(0, prefix.size(), prefix) == 0) found.push_back(l);
    }
    return found;
}

std::string ScenarioProcess::line(const std::string& prefix) const {
    auto all = lines(prefix);
    return all.empty() ? std::string() : all.front();
}
