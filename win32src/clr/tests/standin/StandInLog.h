// The stand-in runtime's log: the calls its objects log, and the methods a test makes fail by name
// (the debugging objects and the metadata import alike).
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct FakeLog {
    // Scripted callbacks log from a thread of their own while the debugger calls in.
    std::mutex lock;
    std::vector<std::string> calls;
    // Names of the calls that fail (the log line up to its first space or parenthesis).
    std::set<std::string> failing;
    // Where each line goes as well, when the runtime is loaded by a program under test.
    FILE* sink = nullptr;
    void add(const std::string& s) {
        std::lock_guard<std::mutex> held(lock);
        calls.push_back(s);
        if (sink) {
            std::fprintf(sink, "%s\n", s.c_str());
            std::fflush(sink);
        }
    }
    // Logs the call and answers its result.
    HRESULT call(const std::string& s) {
        add(s);
        return fails(s.substr(0, s.find_first_of(" (")).c_str()) ? E_FAIL : S_OK;
    }
    // Whether a named call that is not logged (a lookup the debugger makes at every turn) fails.
    bool fails(const char* name) {
        std::lock_guard<std::mutex> held(lock);
        ++asked[name];
        bool refuse = failing.count(name) != 0;
        refused += refuse ? 1 : 0;
        return refuse;
    }
    // How often each call that is not logged was made, by name: what a command reached.
    std::map<std::string, size_t> asked;
    // How many calls the failing set has refused.
    size_t refused = 0;
    size_t count(const std::string& s) {
        std::lock_guard<std::mutex> held(lock);
        return size_t(std::count(calls.begin(), calls.end(), s));
    }
    bool has(const std::string& s) const {
        for (auto& c : calls)
            if (c == s) return true;
        return false;
    }
};

// The log of the runtime that lives now (StandInRuntime sets it), for the objects that keep none:
// a method named in its failing set fails in every object that has it.
inline FakeLog*& standInCurrentLog() {
    static FakeLog* current = nullptr;
    return current;
}
inline bool standInFails(const char* name) {
    FakeLog* log = standInCurrentLog();
    return log && log->fails(name);
}
