// The lines this kernel traces while a test runs, without their thread, tick and category parts.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "NatLog.h"
#include "NatTestHandles.h"
#include "TestEnv.h"

class NatTraceCapture {
public:
    NatTraceCapture() : path((dir.path / "trace.log").string()) {
        kvn::logResetForTest();
        setEnv("DBK_DEBUG_OUTDIR", dir.str().c_str());
        setEnv("DBK_DEBUG_FILE", nullptr);
        setEnv("DBK_DEBUG", "1");
        log = new NatClientLog(path);
        kvn::setLogFileH(log->handle());
    }
    ~NatTraceCapture() {
        kvn::logResetForTest();
        delete log;
        setEnv("DBK_DEBUG_OUTDIR", nullptr);
        setEnv("DBK_DEBUG", nullptr);
    }
    // The texts written so far, in order.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(readFile(path));
        for (std::string line; std::getline(in, line);) {
            size_t start = line.find("] ");
            size_t end = line.rfind(" [CL=");
            if (start == std::string::npos || end == std::string::npos || end < start + 2) continue;
            out.push_back(line.substr(start + 2, end - start - 2));
        }
        return out;
    }

private:
    TempDir dir;
    std::string path;
    NatClientLog* log = nullptr;
};
