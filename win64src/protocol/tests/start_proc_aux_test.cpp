// The start-process aux data: the packer against golden bytes written independently, and the
// server's unpacking with its rebuilt pointers and its refusal of malformed data.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "StartProcAux.h"

using namespace w64;

namespace {

std::vector<uint8_t> golden(const char* name) {
    std::ifstream f(std::string(GOLDEN_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

const char* const kFullArgs[] = {"C:\\dbg\\prog.exe", "a", "\"b c\"", "d", nullptr};
const char* const kFullEnv[] = {"A=1", "B=two", nullptr};

std::vector<std::string> vectorStrings(char* const* v) {
    std::vector<std::string> out;
    if (!v) return out;
    for (int i = 0; char* s = startProcVectorEntry(v, i); ++i) out.emplace_back(s);
    return out;
}

}  // namespace

TEST(StartProcAux, PackedBytesEqualTheGoldenFiles) {
    auto full = golden("start_proc_full.bin");
    ASSERT_FALSE(full.empty());
    EXPECT_EQ(packStartProcAux("C:\\dbg\\prog.exe", kFullArgs, kFullEnv, "C:\\work", nullptr), full);
    auto bare = golden("start_proc_bare.bin");
    ASSERT_EQ(bare.size(), std::strlen("prog.exe") + 1 + 16 + 16);
    EXPECT_EQ(packStartProcAux("prog.exe", nullptr, nullptr, nullptr, nullptr), bare);
}

TEST(StartProcAux, TwoArgumentsWithoutEnvironmentLeaveThirtyTwoBytesOfRoom) {
    const char* const args[] = {"p", "x", nullptr};
    auto aux = packStartProcAux("p", args, nullptr, nullptr, nullptr);
    size_t strings = 2 + 4 + 2 + 2 + 4 + 4 + 4;
    EXPECT_EQ(aux.size(), strings + 32);
}

TEST(StartProcAux, UnpackRebuildsEveryPointerInsideTheBuffer) {
    auto aux = packStartProcAux("C:\\dbg\\prog.exe", kFullArgs, kFullEnv, "C:\\work", "launch.exe");
    CmdStartProc m{};
    ASSERT_TRUE(unpackStartProcAux(aux.data(), int32_t(aux.size()), m));
    EXPECT_STREQ(m.path.get(), "C:\\dbg\\prog.exe");
    EXPECT_EQ(vectorStrings(m.argv.get()), (std::vector<std::string>{"C:\\dbg\\prog.exe", "a", "\"b c\"", "d"}));
    EXPECT_EQ(vectorStrings(m.env.get()), (std::vector<std::string>{"A=1", "B=two"}));
    EXPECT_STREQ(m.cwd.get(), "C:\\work");
    EXPECT_STREQ(m.launcher.get(), "launch.exe");
    // The argument vector fills the last bytes, the environment vector the bytes before it.
    uint8_t* end = aux.data() + aux.size();
    EXPECT_EQ(reinterpret_cast<uint8_t*>(m.argv.get()), end - 5 * 8);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(m.env.get()), end - 5 * 8 - 3 * 8);
}

TEST(StartProcAux, EmptyCountsGiveNullVectorsAndAbsentStringsNullPointers) {
    auto aux = packStartProcAux("prog.exe", nullptr, nullptr, nullptr, nullptr);
    CmdStartProc m{};
    ASSERT_TRUE(unpackStartProcAux(aux.data(), int32_t(aux.size()), m));
    EXPECT_STREQ(m.path.get(), "prog.exe");
    EXPECT_EQ(m.argv.get(), nullptr);
    EXPECT_EQ(m.env.get(), nullptr);
    EXPECT_EQ(m.cwd.get(), nullptr);
    EXPECT_EQ(m.launcher.get(), nullptr);
}

TEST(StartProcAux, MalformedDataIsRefused) {
    auto good = packStartProcAux("C:\\dbg\\prog.exe", kFullArgs, kFullEnv, "C:\\work", nullptr);
    auto setInt = [](std::vector<uint8_t> v, size_t at, int32_t val) {
        std::memcpy(v.data() + at, &val, 4);
        return v;
    };
    size_t argcAt = std::strlen("C:\\dbg\\prog.exe") + 1;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> noNul(good.begin(), good.begin() + 6);
    std::vector<uint8_t> shortRoom(good.begin(), good.end() - 1);
    std::vector<uint8_t> longRoom = good;
    longRoom.push_back(0);
    Case cases[] = {
        {"path without its zero byte", noNul},
        {"negative argument count", setInt(good, argcAt, -1)},
        {"argument count past the data", setInt(good, argcAt, 1000000)},
        {"argument count that shifts the room", setInt(good, argcAt, 3)},
        {"room one byte short", shortRoom},
        {"room one byte long", longRoom},
    };
    for (auto& c : cases) {
        CmdStartProc m{};
        EXPECT_FALSE(unpackStartProcAux(c.bytes.data(), int32_t(c.bytes.size()), m)) << c.what;
        EXPECT_EQ(m.path.get(), nullptr) << c.what;
    }
    CmdStartProc m{};
    EXPECT_FALSE(unpackStartProcAux(nullptr, 0, m));
}
