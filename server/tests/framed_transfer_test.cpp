// Files moved as framed streams through the real program under wine: a large file in constant memory,
// progress reports while the frames arrive, a client that leaves in the middle of a put, and many
// sessions at once.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

#include "byte_pattern.h"
#include "memory_console.h"
#include "password_digest.h"
#include "rpc_client.h"
#include "server_process.h"
#include "tcp_server.h"
#include "text.h"

namespace tarn {
namespace {

using platform::rpc::Client;
using platform::rpc::Json;
using platform::rpc::Reply;
using testing::BytePattern;
using testing::ServerProcess;
using testing::TempDir;

constexpr int kFramedDate = 738960, kFramedTime = ((12 * 60 + 34) * 60 + 56) * 1000 + 789;

std::string FramedDigest(const std::string& text) {
    return ToUtf8(PasswordDigestWith(FromUtf8(text), kDefaultDigestKey, kDefaultDigestSuffix));
}

std::vector<std::wstring> FramedNames(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((dir + L"*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring n = data.cFileName;
        if (n != L"." && n != L"..") names.push_back(n);
    } while (FindNextFileW(h, &data));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

// A reader of size pattern bytes in pieces of at most piece bytes.
Client::ByteReader PatternReader(const BytePattern& pattern, std::int64_t size, std::size_t piece = 1 << 20) {
    auto at = std::make_shared<std::int64_t>(0);
    return [=](char* buffer, std::size_t n) {
        n = std::size_t(std::min<std::int64_t>(std::int64_t(std::min(n, piece)), size - *at));
        pattern.Fill(std::uint64_t(*at), buffer, n);
        *at += std::int64_t(n);
        return n;
    };
}

Json PutParams(const std::string& dir, const std::string& name, std::int64_t size, const Json& stream) {
    return {{"Dir", dir},       {"Name", name}, {"TSDate", kFramedDate}, {"TSTime", kFramedTime}, {"Size", size},
            {"Stream", stream}, {"Flags", 0}};
}

// Gets path through a client that announced frames and compares every byte with the pattern; the error, or
// empty.
std::string GetAndCompare(Client& c, const std::string& path, const BytePattern& pattern, std::int64_t size) {
    std::uint64_t got = 0;
    bool same = true, ended = false;
    Reply r = c.Call("TServerMethods.GetFile",
                     {{"Path", path}, {"TSDate", 0}, {"TSTime", 0}, {"Size", 0}, {"NeedTranslation", false}}, {},
                     [&](const std::string&, std::string_view piece) {
                         same = same && pattern.Matches(got, piece);
                         got += piece.size();
                         ended = piece.empty();
                     });
    if (!r.ok) return path + ": " + r.message;
    if (r.result["Result"]["size"] != size) return path + ": announced " + r.result["Result"].dump();
    if (!same || !ended || got != std::uint64_t(size)) return path + ": " + std::to_string(got) + " bytes, different";
    return {};
}

class FramedTransfer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sockets_ = new platform::SocketLibrary;
        scratch_ = new TempDir;
        port_ = testing::FreePort();
        server_ = new ServerProcess(
            {L"-password=pw", L"-port=" + std::to_wstring(port_), L"-scratchdir=" + scratch_->Path()});
        started_ = server_->WaitFor("\r\n>");
    }
    static void TearDownTestSuite() {
        server_->Send("q");
        server_->Wait();
        delete server_;
        delete scratch_;
        delete sockets_;
    }
    void SetUp() override { ASSERT_TRUE(started_); }

    // A logged-in, authorized session that takes stream results as frames; its scratch directory in dir.
    static std::unique_ptr<Client> Open(const std::string& name, std::wstring* dir = nullptr) {
        auto c = Client::Connect("127.0.0.1", port_);
        if (!c->Authenticate("", FramedDigest(FramedDigest("pw")), true).ok) return nullptr;
        c->Call("TServerMethods.SetName", {{"Name", name}});
        std::string challenge;
        c->Call("TServerMethods.SetAddress", {{"Address", name}, {"AuthenticationCallback", {{"callback", "a"}}}},
                [&](const std::string&, const Json& value) -> std::optional<Json> {
                    if (challenge.empty()) {
                        challenge = value.get<std::string>();
                        return Json("b");
                    }
                    return Json(FramedDigest(challenge + "b" + challenge + name));
                });
        Reply v = c->Call("TServerMethods.VerifyPlatform", {{"APlatform", "Win32"}});
        if (dir) *dir = FromUtf8(v.result.value("ScratchDir", std::string()));
        return c;
    }

    static platform::SocketLibrary* sockets_;
    static TempDir* scratch_;
    static int port_;
    static ServerProcess* server_;
    static bool started_;
};
platform::SocketLibrary* FramedTransfer::sockets_ = nullptr;
TempDir* FramedTransfer::scratch_ = nullptr;
int FramedTransfer::port_ = 0;
ServerProcess* FramedTransfer::server_ = nullptr;
bool FramedTransfer::started_ = false;

TEST_F(FramedTransfer, ALargeFileTravelsBothWaysInConstantMemory) {
    std::wstring dir;
    auto c = Open("large", &dir);
    ASSERT_TRUE(c);
    const std::size_t idle = server_->PeakWorkingSet();
    const std::int64_t size = std::int64_t(256) << 20;
    const BytePattern pattern(256);
    Reply put = c->Call("TServerMethods.PutFile",
                        PutParams("big", "file.bin", size, c->FramedStream(size, PatternReader(pattern, size))));
    ASSERT_TRUE(put.ok) << put.message;
    ASSERT_EQ(put.result["Result"], true);
    Reply exists = c->Call("TServerMethods.FileExistsEx", {{"Dir", "big"}, {"Name", "file.bin"}, {"Flags", 0}});
    EXPECT_EQ(exists.result,
              Json({{"Result", true}, {"TSDate", kFramedDate}, {"TSTime", kFramedTime}, {"Size", size}}));
    EXPECT_EQ(GetAndCompare(*c, "big/file.bin", pattern, size), "");
    EXPECT_EQ(FramedNames(dir + L"big\\"), std::vector<std::wstring>{L"file.bin"});

    const std::size_t peak = server_->PeakWorkingSet();
    std::cout << "server peak working set: " << (idle >> 20) << " MiB idle, " << (peak >> 20)
              << " MiB after a put and a get of 256 MiB\n";
    ASSERT_GT(idle, 0u);
    EXPECT_LT(peak - idle, std::size_t(64) << 20);
    c->Call("TServerMethods.RemoveFile", {{"Path", "big/file.bin"}});
}

TEST_F(FramedTransfer, ProgressIsReportedWhileTheFramesArrive) {
    std::wstring dir;
    auto c = Open("progress", &dir);
    ASSERT_TRUE(c);
    const std::int64_t size = 1000000;
    const BytePattern pattern(1);
    struct Case {
        const char* name;
        int answer;  // to the first progress report; 1 afterwards
        bool result, kept;
        std::size_t reports;
    } cases[] = {
        {"go-on.bin", 1, true, true, std::size_t((size + 16383) / 16384)},
        {"quiet.bin", 4, true, true, 1},
        {"stop.bin", 3, false, false, 1},
    };
    for (auto& k : cases) {
        std::vector<std::string> events, values;
        auto reader = PatternReader(pattern, size, 50000);
        Json stream = c->FramedStream(size, [&](char* buffer, std::size_t n) {
            n = reader(buffer, n);
            events.push_back("frame");
            return n;
        });
        Reply r = c->Call(
            "TServerMethods.PutFileEx",
            [&] {
                Json p = PutParams("p", k.name, size, stream);
                p["ListenerCallback"] = {{"callback", "l"}};
                return p;
            }(),
            [&](const std::string&, const Json& value) -> std::optional<Json> {
                events.push_back("report");
                values.push_back(value.get<std::string>());
                return Json(values.size() == 2 ? k.answer : 1);
            });
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.result["Result"], k.result) << k.name;
        ASSERT_EQ(values.size(), k.reports + 1) << k.name;
        EXPECT_EQ(values[0], ToUtf8(dir) + "p\\") << k.name;  // first the directory
        for (std::size_t i = 1; i < values.size(); ++i)
            EXPECT_EQ(values[i], std::to_string(std::min<std::int64_t>(std::int64_t(i) * 16384, size))) << k.name;
        // The progress reports begin while frames are still to come (the first report names the directory).
        if (k.answer != 3) {
            auto firstProgress =
                std::find(std::find(events.begin(), events.end(), "report") + 1, events.end(), "report");
            auto lastFrame = std::find(events.rbegin(), events.rend(), "frame").base() - 1;
            EXPECT_LT(firstProgress, lastFrame) << k.name;
        }
        std::wstring target = dir + L"p\\" + FromUtf8(k.name);
        EXPECT_EQ(GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES, k.kept) << k.name;
        if (k.kept) {
            EXPECT_EQ(GetAndCompare(*c, std::string("p/") + k.name, pattern, size), "") << k.name;
        }
    }
    Reply last = c->Call("TServerMethods.GetLastError");
    EXPECT_EQ(last.result,
              Json({{"ErrorCode", 9}, {"Result", "Copying to '" + ToUtf8(dir) + "p\\stop.bin' was cancelled"}}));
    EXPECT_EQ(FramedNames(dir + L"p\\"), (std::vector<std::wstring>{L"go-on.bin", L"quiet.bin"}));
}

TEST_F(FramedTransfer, AClientLeavingInTheMiddleOfAPutLeavesNothingAndOthersGoOn) {
    std::wstring leaverDir, otherDir;
    auto leaver = Open("leaver", &leaverDir);
    auto other = Open("other", &otherDir);
    ASSERT_TRUE(leaver && other);
    const std::int64_t size = 100000000, sizeOther = 8 << 20;

    std::string otherError;
    std::thread t([&] {
        for (int i = 0; i < 3 && otherError.empty(); ++i) {
            const BytePattern pattern(100 + i);
            std::string name = "f" + std::to_string(i) + ".bin";
            Reply r = other->Call(
                "TServerMethods.PutFile",
                PutParams("", name, sizeOther, other->FramedStream(sizeOther, PatternReader(pattern, sizeOther))));
            if (!r.ok || r.result["Result"] != true) otherError = name + ": put failed " + r.message;
            if (otherError.empty()) otherError = GetAndCompare(*other, name, pattern, sizeOther);
        }
    });
    const BytePattern pattern(7);
    auto reader = PatternReader(pattern, size);
    std::int64_t sent = 0;
    Reply r = leaver->Call("TServerMethods.PutFile",
                           PutParams("", "half.bin", size, leaver->FramedStream(size, [&](char* buffer, std::size_t n) {
                               if (sent > size / 2) leaver->Close();
                               n = reader(buffer, n);
                               sent += std::int64_t(n);
                               return n;
                           })));
    EXPECT_FALSE(r.ok);
    t.join();
    EXPECT_EQ(otherError, "");

    // The server sees the end a moment later: then neither the file nor a temporary file is left.
    std::vector<std::wstring> left;
    for (int i = 0; i < 600; ++i) {
        left = FramedNames(leaverDir);
        if (left.empty()) break;
        Sleep(50);
    }
    EXPECT_TRUE(left.empty()) << ToUtf8(left.front());
    EXPECT_EQ(FramedNames(otherDir), (std::vector<std::wstring>{L"f0.bin", L"f1.bin", L"f2.bin"}));
}

TEST_F(FramedTransfer, ThirtyTwoSessionsPutAndGetAtOnce) {
    constexpr int kSessions = 32, kFiles = 3;
    constexpr std::int64_t kSize = 8 << 20;
    std::vector<std::string> errors(kSessions);
    std::vector<std::thread> threads;
    for (int s = 0; s < kSessions; ++s) {
        threads.emplace_back([s, &errors] {
            auto c = Open("many" + std::to_string(s));
            if (!c) {
                errors[s] = "no login";
                return;
            }
            for (int f = 0; f < kFiles && errors[s].empty(); ++f) {
                const BytePattern pattern(std::uint64_t(s * 10 + f));
                std::string name = "m" + std::to_string(f) + ".bin";
                Reply r = c->Call("TServerMethods.PutFile",
                                  PutParams("", name, kSize, c->FramedStream(kSize, PatternReader(pattern, kSize))));
                if (!r.ok || r.result["Result"] != true) errors[s] = name + ": put failed " + r.message;
            }
            for (int f = 0; f < kFiles && errors[s].empty(); ++f)
                errors[s] =
                    GetAndCompare(*c, "m" + std::to_string(f) + ".bin", BytePattern(std::uint64_t(s * 10 + f)), kSize);
        });
    }
    for (auto& t : threads) t.join();
    for (int s = 0; s < kSessions; ++s) EXPECT_EQ(errors[s], "") << "session " << s;
    auto after = Open("after");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Call("TServerMethods.DirExists", {{"Directory", ""}}).result["Result"], true);
}

}  // namespace
}  // namespace tarn
