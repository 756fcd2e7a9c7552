// Transfer benchmark (run by hand under wine64, not a test): raw loopback TCP between two threads in the
// transport's piece size, then a framed put and get of the same amount of pseudo-random bytes through the
// real tarnserver; prints both throughputs, their ratio to the raw figure, the processor time of the raw
// receiver and of the putting client, and the server's peak working set.
//   tarn_transfer_bench [MiB]     (default 1024)
#include <winsock2.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "byte_pattern.h"
#include "files.h"
#include "password_digest.h"
#include "rpc_client.h"
#include "server_process.h"
#include "tcp_server.h"
#include "text.h"

namespace {

using platform::rpc::Client;
using platform::rpc::Json;
using platform::rpc::Reply;
using tarn::testing::BytePattern;
using tarn::testing::ServerProcess;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPiece = std::size_t(4) << 20;  // what the server asks for and pushes per frame
constexpr int kDate = 738960, kTime = 45296789;       // 15 March 2024, 12:34:56.789

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }
double MiBps(std::uint64_t bytes, double seconds) { return double(bytes) / (1 << 20) / seconds; }

double Seconds(const FILETIME& t) { return double((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7; }

// User and kernel seconds a process has run on all its threads so far: wall-clock figures follow the
// machine's load, these show what a transfer costs. Only this process's own figures are used: under wine
// another process's times read as this one's.
double ProcessCpuSeconds(HANDLE process) {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) return 0;
    return Seconds(kernel) + Seconds(user);
}

double ThreadCpuSeconds() {
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return 0;
    return Seconds(kernel) + Seconds(user);
}

std::string Digest(const std::string& text) {
    return tarn::ToUtf8(
        tarn::PasswordDigestWith(tarn::FromUtf8(text), tarn::kDefaultDigestKey, tarn::kDefaultDigestSuffix));
}

// Raw loopback: one thread writes total bytes in pieces, the other reads them; the seconds it took and the
// receiving thread's processor seconds.
double RawLoopback(std::uint64_t total, double& receiverCpu) {
    std::uint64_t received = 0;
    Clock::time_point start;
    platform::TcpServer listener([&](platform::TcpConnection& c) {
        std::vector<char> buffer(kPiece);
        double cpu = ThreadCpuSeconds();
        while (std::size_t n = c.Read(buffer.data(), buffer.size())) received += n;
        receiverCpu = ThreadCpuSeconds() - cpu;
    });
    listener.Start(0);
    {
        auto sender = platform::TcpConnection::Connect("127.0.0.1", listener.BoundPort());
        std::vector<char> piece(kPiece, 'r');
        start = Clock::now();
        for (std::uint64_t sent = 0; sent < total; sent += kPiece)
            if (!sender->WriteAll(piece.data(), std::size_t(std::min<std::uint64_t>(kPiece, total - sent)))) break;
        sender->Shutdown();
    }
    // The reading thread ends with the stream; Stop waits for it.
    for (int i = 0; i < 6000 && received < total; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    double seconds = Seconds(start);
    listener.Stop();
    if (received != total)
        std::printf("raw loopback: only %llu of %llu bytes arrived\n", (unsigned long long)received,
                    (unsigned long long)total);
    return seconds;
}

// The bytes a put sends and a get checks: pseudo-random, made once before anything is timed, so that the
// client spends on each byte only a copy or a comparison, as when it sends a file the system has cached
// (raw loopback sends without touching its bytes at all). The odd period keeps a piece delivered at the wrong
// place from matching.
class CyclicPattern {
public:
    CyclicPattern() : block_(kPeriod) { BytePattern(20261214).Fill(0, block_.data(), block_.size()); }

    void Fill(std::uint64_t offset, char* out, std::size_t n) const {
        for (std::size_t at = std::size_t(offset % kPeriod); n > 0; at = 0) {
            std::size_t take = std::min(n, kPeriod - at);
            std::memcpy(out, block_.data() + at, take);
            out += take;
            n -= take;
        }
    }

    bool Matches(std::uint64_t offset, std::string_view bytes) const {
        for (std::size_t at = std::size_t(offset % kPeriod); !bytes.empty(); at = 0) {
            std::size_t take = std::min(bytes.size(), kPeriod - at);
            if (std::memcmp(bytes.data(), block_.data() + at, take) != 0) return false;
            bytes.remove_prefix(take);
        }
        return true;
    }

private:
    static constexpr std::size_t kPeriod = (std::size_t(64) << 20) + 13;
    std::vector<char> block_;
};

std::unique_ptr<Client> LogIn(int port) {
    auto c = Client::Connect("127.0.0.1", port);
    if (!c->Authenticate("", Digest(Digest("pw")), true).ok) return nullptr;
    c->Call("TServerMethods.SetName", {{"Name", "bench"}});
    std::string challenge;
    const std::string address = "bench";
    c->Call("TServerMethods.SetAddress", {{"Address", address}, {"AuthenticationCallback", {{"callback", "a"}}}},
            [&](const std::string&, const Json& value) -> std::optional<Json> {
                if (challenge.empty()) {
                    challenge = value.get<std::string>();
                    return Json("b");
                }
                return Json(Digest(challenge + "b" + challenge + address));
            });
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t total = (argc > 1 ? std::stoull(argv[1]) : 1024) << 20;
    platform::SocketLibrary sockets;
    std::printf("transfer of %llu MiB in pieces of %zu KiB\n", (unsigned long long)(total >> 20), kPiece >> 10);

    double rawCpu = 0;
    double raw = RawLoopback(total, rawCpu);
    std::printf("raw loopback TCP:  %8.1f MiB/s  (%.2f s; receiver %.2f s processor time)\n", MiBps(total, raw), raw,
                rawCpu);

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring scratch = std::wstring(temp) + L"tarn-bench-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(scratch.c_str(), nullptr);
    int port = tarn::testing::FreePort();
    ServerProcess server({L"-password=pw", L"-port=" + std::to_wstring(port), L"-scratchdir=" + scratch});
    if (!server.WaitFor("\r\n>")) {
        std::printf("tarnserver did not start:\n%s\n", server.Output().c_str());
        return 1;
    }
    auto client = LogIn(port);
    if (!client) {
        std::printf("login failed\n");
        return 1;
    }
    std::size_t idle = server.PeakWorkingSet();

    const CyclicPattern pattern;
    std::uint64_t offset = 0;
    Json stream = client->FramedStream(std::int64_t(total), [&](char* buffer, std::size_t n) {
        n = std::size_t(std::min<std::uint64_t>(n, total - offset));
        pattern.Fill(offset, buffer, n);
        offset += n;
        return n;
    });
    double clientCpu = ProcessCpuSeconds(GetCurrentProcess());
    Clock::time_point start = Clock::now();
    Reply put = client->Call("TServerMethods.PutFile", {{"Dir", "bench"},
                                                        {"Name", "big.bin"},
                                                        {"TSDate", kDate},
                                                        {"TSTime", kTime},
                                                        {"Size", total},
                                                        {"Stream", stream},
                                                        {"Flags", 0}});
    double putSeconds = Seconds(start);
    double putClientCpu = ProcessCpuSeconds(GetCurrentProcess()) - clientCpu;
    bool putOk = put.ok && put.result["Result"] == true;

    Reply exists = client->Call("TServerMethods.FileExists", {{"Path", "bench/big.bin"}});
    bool stamped = exists.ok && exists.result["Size"] == total && exists.result["TSDate"] == kDate &&
                   exists.result["TSTime"] == kTime;

    std::uint64_t got = 0;
    bool same = true;
    start = Clock::now();
    Reply get =
        client->Call("TServerMethods.GetFile",
                     {{"Path", "bench/big.bin"}, {"TSDate", 0}, {"TSTime", 0}, {"Size", 0}, {"NeedTranslation", false}},
                     {}, [&](const std::string&, std::string_view piece) {
                         same = same && pattern.Matches(got, piece);
                         got += piece.size();
                     });
    double getSeconds = Seconds(start);
    bool getOk = get.ok && got == total && same;
    std::size_t peak = server.PeakWorkingSet();

    client->Call("TServerMethods.RemoveFile", {{"Path", "bench/big.bin"}});
    client.reset();
    server.Send("q");
    server.Wait();
    RemoveDirectoryW((scratch + L"bench\\").c_str());
    RemoveDirectoryW(scratch.c_str());

    std::printf("put (framed):      %8.1f MiB/s  (%.2f s; client %.2f s processor time)  %.0f%% of raw  %s\n",
                MiBps(total, putSeconds), putSeconds, putClientCpu, 100 * raw / putSeconds,
                putOk ? "ok" : ("FAILED " + put.message).c_str());
    std::printf("time stamp, size:  %s\n", stamped ? "as sent" : "WRONG");
    std::printf("get (framed):      %8.1f MiB/s  (%.2f s)  %.0f%% of raw  %s\n", MiBps(total, getSeconds), getSeconds,
                100 * raw / getSeconds, getOk ? "every byte equal" : "FAILED");
    std::printf("server peak working set: %.1f MiB idle, %.1f MiB after put and get (+%.1f MiB)\n",
                double(idle) / (1 << 20), double(peak) / (1 << 20), (double(peak) - double(idle)) / (1 << 20));
    return putOk && getOk && stamped ? 0 : 1;
}
