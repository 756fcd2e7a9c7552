// What the disassembler object writes to the kernel log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "DbkOs.h"
#include "DbkTrace.h"
#include "DbkTraceReset.h"
#include "TestEnv.h"
#include "IDisasm.h"
#include "fake_debuggee.h"

namespace {

TEST(DisasmTrace, LineTextAndAbortedCallsAreLogged) {
    // The process id in the name keeps test runs at the same time out of each other's directory.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("dbkdisasm_trace_" + std::to_string(os_pid()));
    std::filesystem::create_directories(dir);
    dbkTraceResetForTest();
    setEnv("DBK_DEBUG_OUTDIR", dir.string().c_str());
    setEnv("DBK_DEBUG", "all");

    disasmtest::FakeProc proc;
    // Two instructions: a two-byte string move at 0x401000 and a ret at 0x401002, where the
    // failing call is aimed.
    proc.map(0x401000, {0xF3, 0xA4, 0xC3});
    IDisasm* d = new IDisasm(&proc);
    char line[32];
    EXPECT_EQ(d->GetDisassemblyAt(IDisasm::toDbk(x86::ProcAddr::flat(0x401000)), line, sizeof line), line);
    EXPECT_STREQ(line, "rep movsb ");
    proc.throwOnRead = true;
    DbkProcAddr_t at = IDisasm::toDbk(x86::ProcAddr::flat(0x401002)), out{};
    EXPECT_EQ(d->toAddress(&at, &out), HRESULT(0xE000001Au));
    d->Release();

    dbkTraceResetForTest();  // closes the log
    setEnv("DBK_DEBUG", nullptr);
    setEnv("DBK_DEBUG_OUTDIR", nullptr);
    std::string log;
    // Reads whatever files the directory holds, so the test does not depend on the log's name. The
    // log has to be closed before this.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        log += text.str();
    }
    std::filesystem::remove_all(dir);

    // The text of a pointer differs by run and library, so the expected text is built with the
    // same %p.
    char ptr[32];
    std::snprintf(ptr, sizeof ptr, "%p", static_cast<void*>(line));
    EXPECT_NE(log.find(std::string("IDisasm::GetDisassemblyAt(a 0x00401000, buf ") + ptr + ", bufLen 32)"),
              std::string::npos)
        << log;
    // The marks on both sides of the text make its trailing blank visible.
    EXPECT_NE(log.find("->rep movsb <s  "), std::string::npos) << log;
    EXPECT_NE(log.find("api aborted by exception"), std::string::npos) << log;
}

}  // namespace
