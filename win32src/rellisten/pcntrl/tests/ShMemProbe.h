// The shared-memory client probe run beside the listener, and the stand-in runtime the listener
// loads as a description file tells it.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProgram.h"

namespace pcntrlprobe {

// Runs the probe, which is beside the installed listener, and answers what it printed.
// The server the probe starts inherits the output file and may hold it a little longer: each run
// writes a file of its own.
inline std::string runCoreProbe(const std::string& arg, const std::string& dir = testchild::binDir()) {
    static int probeRuns = 0;
    char tempDir[MAX_PATH];
    GetTempPathA(MAX_PATH, tempDir);
    std::string outPath = std::string(tempDir) + "pcntrl_core_probe_" + std::to_string(GetCurrentProcessId()) + "_" +
                          std::to_string(++probeRuns) + ".txt";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return "no output file";
    testchild::ChildStart start;
    start.cmd = "\"" + dir + "pcntrl_core_probe.exe\" " + arg;
    start.dir = dir;
    start.out = out;
    start.err = out;
    start.waitMs = 120000;
    start.endWhenLate = true;
    testchild::ChildOutcome outcome = testchild::startChild(start);
    CloseHandle(out);
    std::ifstream in(outPath, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    DeleteFileA(outPath.c_str());
    if (!outcome.ended) return "probe did not end";
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

inline std::string standInBin() { return testchild::binDir() + "standin\\"; }

// The OS id of the program the probe's "start" line reports started with result 0, or -1.
inline int startedPid(const std::string& out) {
    unsigned rc = 1;
    int osPid = -1;
    size_t at = out.find("start ");
    if (at == std::string::npos || std::sscanf(out.c_str() + at, "start %x %d", &rc, &osPid) != 2 || rc != 0) return -1;
    return osPid;
}

inline bool hasLine(const std::string& out, const std::string& line) {
    return out.find(line + "\n") != std::string::npos;
}

// The lines of the probe's output that start with one of the prefixes, in order.
inline std::vector<std::string> probeLines(const std::string& text, const std::vector<std::string>& prefixes) {
    std::vector<std::string> kept;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        for (const std::string& p : prefixes)
            if (line.compare(0, p.size(), p) == 0) {
                kept.push_back(line);
                break;
            }
    return kept;
}

inline std::string joinedLines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// Runs the shared probe (or, not shared, the probe with the client as the root kernel starts the
// server) with the stand-in debuggee's path for each "@"; the debuggees it started are ended
// afterwards.
inline std::string runProbeOnDebuggees(const std::string& args, bool shared = true) {
    std::string withPath, rest = args;
    for (size_t at; (at = rest.find("@")) != std::string::npos; rest.erase(0, at + 1))
        withPath += rest.substr(0, at) + standInBin() + "standin_debuggee.exe";
    withPath += rest;
    std::string out = runCoreProbe(shared ? "shared " + withPath : withPath, standInBin());
    std::istringstream in(out);
    unsigned rc = 1;
    int pid = 0;
    for (std::string line; std::getline(in, line);)
        if (std::sscanf(line.c_str(), "start %x %d", &rc, &pid) == 2 && rc == 0 && pid > 0) {
            if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(pid))) {
                TerminateProcess(h, 9);
                WaitForSingleObject(h, 10000);
                CloseHandle(h);
            }
        }
    return out;
}

// The stand-in runtime as the listener loads it, told by a description file.
class ShMemStandIn : public testing::Test {
protected:
    void play(const std::string& description) {
        std::ofstream(descriptionPath, std::ios::binary) << description;
        SetEnvironmentVariableA("STANDIN_RUNTIME", descriptionPath.c_str());
        SetEnvironmentVariableA("STANDIN_RUNTIME_LOG", logPath.c_str());
        DeleteFileA(logPath.c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableA("STANDIN_RUNTIME", nullptr);
        SetEnvironmentVariableA("STANDIN_RUNTIME_LOG", nullptr);
        DeleteFileA(descriptionPath.c_str());
        DeleteFileA(logPath.c_str());
    }
    std::string runtimeLog() const {
        std::ifstream in(logPath, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }
    std::string tempName(const char* what) const {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        return std::string(dir) + "pcntrl_standin_" + what + "_" + std::to_string(GetCurrentProcessId());
    }
    std::string descriptionPath = tempName("description.json");
    std::string logPath = tempName("log.txt");
};

}  // namespace pcntrlprobe
