// Streams of the transport in one process: framed parameters pulled with "$/read" while the method reads
// them (with callbacks in between), framed results pushed after the reply, the inline form beside them,
// and the frames that break the protocol.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "rpc_client.h"
#include "rpc_framing.h"
#include "rpc_server.h"
#include "tcp_server.h"

namespace platform::rpc {
namespace {

using namespace std::chrono_literals;

std::atomic<int> streamLiveSessions{0};

struct CountedSession : Session {
    CountedSession() { ++streamLiveSessions; }
    ~CountedSession() override { --streamLiveSessions; }
};

char PatternByte(std::uint64_t at) { return char((at * 131) ^ (at >> 11)); }

std::string Pattern(std::uint64_t from, std::size_t n) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = PatternByte(from + i);
    return bytes;
}

// n pattern bytes made as they are read.
class PatternSource : public ByteSource {
public:
    explicit PatternSource(std::int64_t n) : n_(n) {}
    std::size_t Read(char* buffer, std::size_t n) override {
        n = std::size_t(std::min<std::int64_t>(std::int64_t(n), n_ - at_));
        for (std::size_t i = 0; i < n; ++i) buffer[i] = PatternByte(std::uint64_t(at_) + i);
        at_ += std::int64_t(n);
        return n;
    }
    std::int64_t Size() const override { return n_; }

private:
    std::int64_t n_, at_ = 0;
};

std::vector<Method> StreamMethods() {
    using K = Kind;
    return {
        // Reads S in steps of 16384 bytes up to Limit bytes (-1: all), telling C the running total after
        // each step; answers the total and whether every byte was the pattern's.
        {{"Sink",
          {{"S", K::Stream}, {"C", K::Callback}, {"Limit", K::Int64}, {"Same", K::Boolean, Direction::Out}},
          K::Int64},
         [](Session&, Call& c) {
             ByteSource* s = c.StreamSource("S");
             std::int64_t total = 0, limit = c.Int64("Limit");
             bool same = true;
             char buffer[16384];
             while (s && (limit < 0 || total < limit)) {
                 std::size_t n = s->Read(buffer, sizeof buffer);
                 if (n == 0) break;
                 same = same && std::string_view(buffer, n) == Pattern(std::uint64_t(total), n);
                 total += std::int64_t(n);
                 if (Callback* cb = c.CallbackParam("C")) cb->Execute(std::to_string(total));
             }
             c.SetBoolean("Same", same);
             c.SetInt64(kResultName, total);
         }},
        {{"Source", {{"N", K::Int64}}, K::Stream},
         [](Session&, Call& c) {
             std::int64_t n = c.Int64("N");
             c.SetStream(kResultName, n < 0 ? nullptr : std::make_unique<PatternSource>(n));
         }},
        // Takes S as views of up to N bytes in steps of 16384; answers the total, whether every view but
        // the last held whole steps and whether every byte was the pattern's.
        {{"Borrowed",
          {{"S", K::Stream},
           {"N", K::Int64},
           {"Steps", K::Boolean, Direction::Out},
           {"Same", K::Boolean, Direction::Out}},
          K::Int64},
         [](Session&, Call& c) {
             ByteSource* s = c.StreamSource("S");
             const std::size_t step = 16384, most = std::size_t(c.Int64("N"));
             std::int64_t total = 0;
             bool steps = true, same = true, ended = false;
             for (std::string_view view; s && !(view = s->Borrow(most, step)).empty();) {
                 steps = steps && !ended && view.size() <= most;
                 ended = view.size() % step != 0;  // only the last may hold less than whole steps
                 same = same && view == Pattern(std::uint64_t(total), view.size());
                 total += std::int64_t(view.size());
             }
             c.SetBoolean("Steps", steps);
             c.SetBoolean("Same", same);
             c.SetInt64(kResultName, total);
         }},
        // Reads S in reads of N bytes; answers the total, whether every read but the last was filled and
        // whether every byte was the pattern's.
        {{"Filled",
          {{"S", K::Stream},
           {"N", K::Int64},
           {"Full", K::Boolean, Direction::Out},
           {"Same", K::Boolean, Direction::Out}},
          K::Int64},
         [](Session&, Call& c) {
             ByteSource* s = c.StreamSource("S");
             std::vector<char> buffer(std::size_t(c.Int64("N")));
             std::int64_t total = 0;
             bool full = true, same = true, ended = false;
             while (std::size_t n = s->Read(buffer.data(), buffer.size())) {
                 full = full && !ended;
                 ended = n < buffer.size();
                 same = same && std::string_view(buffer.data(), n) == Pattern(std::uint64_t(total), n);
                 total += std::int64_t(n);
             }
             c.SetBoolean("Full", full);
             c.SetBoolean("Same", same);
             c.SetInt64(kResultName, total);
         }},
        {{"Whole", {{"S", K::Stream}}, K::Integer},
         [](Session&, Call& c) { c.SetInteger(kResultName, int(c.Stream("S").value_or("-").size())); }},
    };
}

class RpcStreams : public ::testing::Test {
protected:
    void SetUp() override {
        ServerHooks hooks;
        hooks.authenticate = [](const std::string&, const std::string& password) { return password == "pw"; };
        hooks.createSession = [] { return std::make_unique<CountedSession>(); };
        server_ = std::make_unique<Server>("S", StreamMethods(), hooks);
        server_->Start(0);
    }
    void TearDown() override {
        server_->Stop();
        EXPECT_EQ(streamLiveSessions, 0);
    }
    std::unique_ptr<Client> LoggedIn(bool frames) {
        auto c = Client::Connect("127.0.0.1", server_->Port());
        EXPECT_TRUE(c->Authenticate("", "pw", frames).ok);
        return c;
    }
    static bool SessionsDropTo(int n) {
        for (int i = 0; i < 3000 && streamLiveSessions != n; ++i) std::this_thread::sleep_for(10ms);
        return streamLiveSessions == n;
    }
    // A reader of the pattern that hands out at most piece bytes per read and counts its reads.
    static Client::ByteReader PatternReader(std::int64_t size, std::size_t piece, int* reads = nullptr) {
        auto at = std::make_shared<std::int64_t>(0);
        return [=](char* buffer, std::size_t n) {
            if (reads) ++*reads;
            n = std::size_t(std::min<std::int64_t>(std::int64_t(std::min(n, piece)), size - *at));
            std::string bytes = Pattern(std::uint64_t(*at), n);
            bytes.copy(buffer, n);
            *at += std::int64_t(n);
            return n;
        };
    }

    SocketLibrary sockets_;
    std::unique_ptr<Server> server_;
};

TEST_F(RpcStreams, FramedParametersArePulledWhileTheMethodReadsThem) {
    auto client = LoggedIn(false);
    struct Case {
        const char* what;
        std::int64_t announced, actual, limit, expected;
    } cases[] = {
        {"announced size", 3000000, 3000000, -1, 3000000},
        {"unknown size", -1, 3000000, -1, 3000000},
        {"empty", 0, 0, -1, 0},
        {"more bytes than announced: the rest is not asked for", 100000, 500000, -1, 100000},
        {"fewer bytes than announced", 500000, 100000, -1, 100000},
        {"the method stops early", 5000000, 5000000, 16384, 16384},
    };
    for (auto& k : cases) {
        int reads = 0;
        Json stream = client->FramedStream(k.announced, PatternReader(k.actual, 65536, &reads));
        EXPECT_EQ(stream["size"], k.announced);
        Reply r = client->Call("S.Sink", {{"S", stream}, {"C", nullptr}, {"Limit", k.limit}});
        ASSERT_TRUE(r.ok) << k.what << ": " << r.message;
        EXPECT_EQ(r.result["Result"], k.expected) << k.what;
        EXPECT_EQ(r.result["Same"], true) << k.what;
        // A server that stops early has asked for a few pieces ahead, not for the whole stream.
        if (k.limit > 0) {
            EXPECT_LE(reads, 5) << k.what;
        }
    }
    // The connection goes on, and a stream that travels inline still works.
    Reply r = client->Call("S.Sink", {{"S", Client::InlineStream(Pattern(0, 70000))}, {"C", nullptr}, {"Limit", -1}});
    EXPECT_EQ(r.result, Json({{"Result", 70000}, {"Same", true}}));
    r = client->Call("S.Whole", {{"S", client->StreamParam(Pattern(0, 200000))}});
    EXPECT_EQ(r.result["Result"], 200000);
    EXPECT_EQ(client->StreamParam("small").count("base64"), 1u);
}

// Large reads take the client's pieces straight into the reader's buffer where they fit, and copy them
// where they do not; the bytes are the same either way.
TEST_F(RpcStreams, LargeReadsGetEveryByteWhereverThePiecesFit) {
    auto client = LoggedIn(false);
    struct Case {
        const char* what;
        std::int64_t size;
        std::size_t piece, read;
    } cases[] = {
        {"pieces as large as the reads", 9 << 20, 2 << 20, 2 << 20},
        {"several pieces per read", 5000000, 65536, 1 << 20},
        {"pieces that stop fitting inside a read", 7000000, (1 << 20) + 1, 2 << 20},
        {"pieces larger than the reads", 3000000, 2 << 20, 50000},
        {"unknown size", -1, 300000, 1 << 20},
    };
    for (auto& k : cases) {
        std::int64_t bytes = k.size < 0 ? 2500000 : k.size;
        Json stream = client->FramedStream(k.size, PatternReader(bytes, k.piece));
        Reply r = client->Call("S.Filled", {{"S", stream}, {"N", k.read}});
        ASSERT_TRUE(r.ok) << k.what << ": " << r.message;
        EXPECT_EQ(r.result, Json({{"Result", bytes}, {"Full", true}, {"Same", true}})) << k.what;
    }
}

// A method may take a stream as views of the pieces as they arrived; they come in whole steps whatever
// sizes the client's pieces have, so progress in steps stays exact.
TEST_F(RpcStreams, BorrowedViewsComeInWholeSteps) {
    auto client = LoggedIn(false);
    struct Case {
        const char* what;
        std::int64_t size;
        std::size_t piece, most;
        bool inlined;
    } cases[] = {
        {"pieces of whole steps, views of one step", 1000000, 65536, 16384, false},
        {"pieces cut inside steps, views of one step", 1000000, 50000, 16384, false},
        {"pieces cut inside steps, large views", 3000000, 50000, 2 << 20, false},
        {"large pieces, large views", 5000000, 4 << 20, 2 << 20, false},
        {"unknown size", -1, 70000, 1 << 20, false},
        {"inline", 70000, 0, 32768, true},
    };
    for (auto& k : cases) {
        std::int64_t bytes = k.size < 0 ? 2500000 : k.size;
        Json stream = k.inlined ? Client::InlineStream(Pattern(0, std::size_t(bytes)))
                                : client->FramedStream(k.size, PatternReader(bytes, k.piece));
        Reply r = client->Call("S.Borrowed", {{"S", stream}, {"N", k.most}});
        ASSERT_TRUE(r.ok) << k.what << ": " << r.message;
        EXPECT_EQ(r.result, Json({{"Result", bytes}, {"Steps", true}, {"Same", true}})) << k.what;
    }
}

TEST_F(RpcStreams, CallbacksAndReadsOfOneCallInterleave) {
    auto client = LoggedIn(false);
    std::vector<std::string> events;
    const std::int64_t size = 1000000;
    auto reader = PatternReader(size, 50000);
    Json stream = client->FramedStream(size, [&](char* buffer, std::size_t n) {
        std::size_t got = reader(buffer, n);
        events.push_back("read " + std::to_string(got));
        return got;
    });
    std::vector<std::string> totals;
    Reply r = client->Call("S.Sink", {{"S", stream}, {"C", {{"callback", "progress"}}}, {"Limit", -1}},
                           [&](const std::string&, const Json& value) -> std::optional<Json> {
                               events.push_back("report");
                               totals.push_back(value.get<std::string>());
                               return Json(1);
                           });
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.result["Result"], size);
    // One report per 16384 bytes with the running totals, in order.
    ASSERT_EQ(totals.size(), std::size_t((size + 16383) / 16384));
    for (std::size_t i = 0; i + 1 < totals.size(); ++i) EXPECT_EQ(totals[i], std::to_string((i + 1) * 16384));
    EXPECT_EQ(totals.back(), std::to_string(size));
    // The reports began while the stream was still being sent.
    auto firstReport = std::find(events.begin(), events.end(), "report");
    auto lastRead = std::find(events.rbegin(), events.rend(), "read 50000").base();
    EXPECT_LT(firstReport, lastRead);
}

TEST_F(RpcStreams, StreamResultsAreFramedForAClientThatAnnouncedFrames) {
    auto framed = LoggedIn(true);
    auto plain = LoggedIn(false);
    for (std::int64_t n : {std::int64_t(0), std::int64_t(1), std::int64_t(5 << 20) + 3}) {
        Reply r = framed->Call("S.Source", {{"N", n}});
        ASSERT_TRUE(r.ok) << r.message;
        const Json& result = r.result["Result"];
        ASSERT_TRUE(result.contains("stream")) << result;
        EXPECT_EQ(result["size"], n);
        EXPECT_TRUE(r.streams[result["stream"].get<std::string>()] == Pattern(0, std::size_t(n))) << n;

        r = plain->Call("S.Source", {{"N", n}});
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.result["Result"], Client::InlineStream(Pattern(0, std::size_t(n))));
    }
    // A sink takes the pieces as they come, none larger than a frame, and an empty one last.
    std::vector<std::size_t> pieces;
    std::string id;
    Reply r = framed->Call("S.Source", {{"N", 9 << 20}}, {}, [&](const std::string& s, std::string_view piece) {
        id = s;
        pieces.push_back(piece.size());
    });
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(id, r.result["Result"]["stream"]);
    EXPECT_TRUE(r.streams.empty());
    ASSERT_GT(pieces.size(), 2u);
    EXPECT_EQ(pieces.back(), 0u);
    std::size_t sum = 0;
    for (std::size_t p : pieces) {
        EXPECT_LE(p, kMaxFrameBodySize);
        sum += p;
    }
    EXPECT_EQ(sum, std::size_t(9 << 20));
    // nil stays null in both forms, and a stream too large for one message is refused to the inline client.
    EXPECT_TRUE(framed->Call("S.Source", {{"N", -1}}).result["Result"].is_null());
    Reply big = plain->Call("S.Source", {{"N", std::int64_t(49) << 20}});
    EXPECT_EQ(big.code, kInternalError);
    EXPECT_EQ(plain->Call("S.Source", {{"N", 2}}).result["Result"], Client::InlineStream(Pattern(0, 2)));
}

TEST_F(RpcStreams, FramesThatBreakTheProtocolEndTheirConnectionOnly) {
    auto bystander = LoggedIn(true);
    EXPECT_TRUE(bystander->Call("S.Source", {{"N", 10}}).ok);
    auto sinkRequest = [](const Json& stream) {
        return Json{{"jsonrpc", "2.0"},
                    {"id", 1},
                    {"method", "S.Sink"},
                    {"params", {{"S", stream}, {"C", nullptr}, {"Limit", -1}}}};
    };
    auto binary = [](const std::string& headerLine, std::size_t length, const std::string& body) {
        return "Content-Length: " + std::to_string(length) + "\r\nContent-Type: application/octet-stream\r\n" +
               headerLine + "\r\n\r\n" + body;
    };
    struct Case {
        const char* what;
        bool duringRead;    // sent as the answer to the server's first $/read, else between calls
        std::string bytes;  // "%" stands for the read's id
    } cases[] = {
        {"a frame nobody asked for", false, binary("Id: rd-1", 3, "abc")},
        {"a pushed stream's frame from the client", false, binary("Stream: st-1", 3, "abc")},
        {"a binary frame without Stream or Id", false, binary("X: y", 3, "abc")},
        {"a frame over 4 MiB", true, binary("Id: %", (4 << 20) + 1, "")},
        {"an answer for another id", true, binary("Id: rd-99", 3, "abc")},
        {"more bytes than asked for", true, binary("Id: %", 300, std::string(300, 'x'))},
    };
    for (auto& k : cases) {
        auto client = LoggedIn(false);
        EXPECT_EQ(client->Call("S.Source", {{"N", 1}}).ok, true);
        std::string bytes = k.bytes;
        if (k.duringRead) {
            ASSERT_TRUE(client->SendJson(sinkRequest({{"stream", "x"}, {"size", 100}})));
            auto read = client->ReadMessage();
            ASSERT_TRUE(read && (*read)["method"] == "$/read") << k.what;
            EXPECT_EQ((*read)["params"], Json({{"stream", "x"}, {"max", 100}})) << k.what;
            if (auto at = bytes.find('%'); at != std::string::npos) bytes.replace(at, 1, (*read)["id"]);
        }
        ASSERT_TRUE(client->SendRaw(bytes)) << k.what;
        std::optional<Json> reply;
        while ((reply = client->ReadMessage()) && reply->contains("method")) {}
        ASSERT_TRUE(reply) << k.what;
        EXPECT_TRUE((*reply)["id"].is_null()) << k.what;
        EXPECT_EQ((*reply)["error"]["code"], kInvalidRequest) << k.what;
        EXPECT_FALSE(client->ReadMessage()) << "still open after " << k.what;
    }
    EXPECT_TRUE(SessionsDropTo(1));

    // A client that answers a read with an error, or leaves in the middle of a stream, ends that call; a body
    // cut short by the end of the connection ends it too.
    {
        auto client = LoggedIn(false);
        ASSERT_TRUE(client->SendJson(sinkRequest({{"stream", "x"}, {"size", -1}})));
        auto read = client->ReadMessage();
        ASSERT_TRUE(read);
        // Every read is answered, here with an error; the first one fails the call.
        std::optional<Json> reply = read;
        do {
            ASSERT_TRUE(client->SendJson(
                {{"jsonrpc", "2.0"}, {"id", (*reply)["id"]}, {"error", {{"code", 1}, {"message", "disk gone"}}}}));
        } while ((reply = client->ReadMessage()) && reply->contains("method"));
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["error"]["message"], "The client did not send its stream: disk gone");
        EXPECT_EQ(client->Call("S.Source", {{"N", 3}}).result["Result"], Client::InlineStream(Pattern(0, 3)));
    }
    for (bool cutBody : {false, true}) {
        auto client = LoggedIn(false);
        ASSERT_TRUE(client->SendJson(sinkRequest({{"stream", "x"}, {"size", -1}})));
        auto read = client->ReadMessage();
        ASSERT_TRUE(read);
        if (cutBody) client->SendRaw(binary("Id: " + (*read)["id"].get<std::string>(), 100, "only some"));
        client->Close();
    }
    EXPECT_TRUE(SessionsDropTo(1));
    EXPECT_TRUE(bystander->Call("S.Source", {{"N", 10}}).ok);
}

}  // namespace
}  // namespace platform::rpc
