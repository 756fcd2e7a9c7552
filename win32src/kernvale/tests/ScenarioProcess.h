// One scenario of the root kernel in a process of its own: the scenario runner started from a
// fixture folder with the environment the test sets up, its output, trace and the records of
// the stand-ins it meets.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "TestEnv.h"

// The folder of the test build's kernel (the managed-process seam makes fake processes), of the
// deliverable beside the scripted process-control server, or of the deliverable beside the
// installed listener with the stand-in .NET runtime and the fake managed program, or with no runtime.
enum class KernelBuild {
    withFakeManaged,
    deliverable,
    managedStandIn,
    managedWithoutOstrel,
    managedNoRuntime,
    managedNoServer
};

class ScenarioProcess {
public:
    explicit ScenarioProcess(KernelBuild build = KernelBuild::withFakeManaged);
    ~ScenarioProcess();

    // The native sub-kernel stand-in is found through the PATH (on by default), from this folder of
    // the fixture's: "subkernel" (the stand-in) or "nativekernel" (the native kernel's test build).
    bool subKernel = true;
    std::string subKernelFolder = "subkernel";
    // Environment of the scenario, on top of what the runner always gets.
    std::map<std::string, std::string> env;
    // Lines of the process-control server's script.
    std::vector<std::string> pcntrlScript;

    // Runs the scenario to its end; false when it did not end in time or failed to start.
    bool run(const std::string& args, DWORD ms = 240000);

    std::string folder() const;
    std::string path(const std::string& name) const { return dir.str() + "\\" + name; }

    DWORD exitCode = 0;
    std::string output;
    std::string trace() const;
    std::string subKernelLog() const;
    // The messages the process-control server read, each as its bytes (the first is its command line).
    std::vector<std::string> pcntrlMessages() const;
    bool pcntrlStarted() const;
    // Waits up to ms for the process-control server to end (it records the last message, which has
    // no reply, while the client may already be gone); false when it is still running.
    bool pcntrlEnded(DWORD ms = 30000) const;

    // The first output line that starts with prefix, or "".
    std::string line(const std::string& prefix) const;
    std::vector<std::string> lines(const std::string& prefix) const;

    TempDir dir;

private:
    KernelBuild build;
};

std::string readFileText(const std::string& path);
std::string binDir();
int countOf(const std::string& text, const std::string& what);

// Sets environment variables for the length of a scope.
class EnvScope {
public:
    void set(const std::string& name, const std::string& value);
    ~EnvScope();

private:
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved;
};
