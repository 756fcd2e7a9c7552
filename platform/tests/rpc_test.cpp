// The transport in one process: a small published class served on a loopback port, driven by the client
// library and by hand-made frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "rpc_client.h"
#include "rpc_server.h"
#include "tcp_server.h"

namespace platform::rpc {
namespace {

using namespace std::chrono_literals;

std::atomic<int> liveSessions{0};

struct TestSession : Session {
    TestSession() { ++liveSessions; }
    ~TestSession() override { --liveSessions; }
    int calls = 0;
};

// Lets a test hold a callback answer until it says so.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, open = false;
    void Enter() {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait_for(lock, 30s, [&] { return open; });
    }
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return entered; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

std::vector<Method> TestMethods() {
    using K = Kind;
    using D = Direction;
    return {
        {{"Echo",
          {{"T", K::Text},
           {"I", K::Integer},
           {"L", K::Int64},
           {"B", K::Boolean},
           {"S", K::Stream},
           {"A", K::JsonArray},
           {"V", K::Text, D::Var},
           {"OT", K::Text, D::Out},
           {"OI", K::Integer, D::Out},
           {"OL", K::Int64, D::Out},
           {"OB", K::Boolean, D::Out},
           {"OS", K::Stream, D::Out},
           {"OA", K::JsonArray, D::Out}},
          K::Int64},
         [](Session&, Call& c) {
             c.SetText("OT", c.Text("T") + L"|" + c.Text("V"));
             c.SetInteger("OI", c.Integer("I"));
             c.SetInt64("OL", c.Int64("L"));
             c.SetBoolean("OB", !c.Boolean("B"));
             c.SetStream("OS", c.Stream("S"));
             c.SetArray("OA", c.Array("A"));
             c.SetText("V", c.Text("V") + L"!");
             c.SetInt64(kResultName, c.Int64("L") - 1);
         }},
        {{"Untouched", {{"V", K::Text, D::Var}, {"O", K::Stream, D::Out}}, K::Boolean}, [](Session&, Call&) {}},
        {{"Ask", {{"C", K::Callback}, {"Times", K::Integer}}, K::JsonArray},
         [](Session&, Call& c) {
             Json answers = Json::array();
             Callback* cb = c.CallbackParam("C");
             for (int i = 0; cb && i < c.Integer("Times"); ++i) {
                 auto a = cb->Execute(Json{{"question", i}});
                 answers.push_back(a ? *a : Json("no value"));
             }
             c.SetArray(kResultName, answers);
         }},
        {{"Count", {}, K::Integer},
         [](Session& s, Call& c) { c.SetInteger(kResultName, ++static_cast<TestSession&>(s).calls); }},
        {{"Peer", {}, K::Text},
         [](Session& s, Call& c) {
             const std::string& peer = s.PeerAddress();
             c.SetText(kResultName, std::wstring(peer.begin(), peer.end()));
         }},
        {{"Fail", {}, K::None}, [](Session&, Call&) { throw std::runtime_error("it broke"); }},
        {{"Refused", {}, K::None}, [](Session&, Call&) { ADD_FAILURE() << "a refused call ran"; }},
    };
}

class RpcTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServerHooks hooks;
        hooks.authenticate = [](const std::string& user, const std::string& password) {
            return user.empty() && password == "secret";
        };
        hooks.createSession = [] { return std::make_unique<TestSession>(); };
        hooks.prepare = [](Session&, const std::string& alias) {
            if (alias == "Test.Refused") throw std::runtime_error("not for you");
        };
        server_ = std::make_unique<Server>("Test", TestMethods(), hooks);
        server_->Start(0);
    }
    void TearDown() override {
        server_->Stop();
        EXPECT_EQ(liveSessions, 0);
    }

    std::unique_ptr<Client> Connect(const std::string& source = {}) {
        return Client::Connect("127.0.0.1", server_->Port(), source);
    }
    std::unique_ptr<Client> LoggedIn(const std::string& source = {}) {
        auto c = Connect(source);
        Reply r = c->Authenticate("", "secret");
        EXPECT_TRUE(r.ok && r.result == true) << r.message;
        return c;
    }
    // Session ends are seen by the server thread a moment after the client goes.
    static bool SessionsDropTo(int n) {
        for (int i = 0; i < 3000 && liveSessions != n; ++i) std::this_thread::sleep_for(10ms);
        return liveSessions == n;
    }

    SocketLibrary sockets_;
    std::unique_ptr<Server> server_;
};

TEST_F(RpcTest, AuthenticationComesFirstAndFailureClosesTheConnection) {
    struct Case {
        Json request;
    } cases[] = {
        {{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "$/authenticate"}, {"params", {{"user", ""}, {"password", "x"}}}}},
        {{{"jsonrpc", "2.0"},
          {"id", 1},
          {"method", "$/authenticate"},
          {"params", {{"user", "u"}, {"password", "secret"}}}}},
        {{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "$/authenticate"}, {"params", {{"password", "secret"}}}}},
        {{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "Test.Count"}, {"params", Json::object()}}},
    };
    for (auto& c : cases) {
        auto client = Connect();
        ASSERT_TRUE(client->SendJson(c.request));
        auto reply = client->ReadMessage();
        ASSERT_TRUE(reply) << c.request;
        EXPECT_EQ((*reply)["error"]["code"], kAuthenticationFailed);
        EXPECT_EQ((*reply)["error"]["message"], "Authentication failed");
        EXPECT_FALSE(client->ReadMessage()) << "the connection stays open after " << c.request;
    }
    EXPECT_EQ(liveSessions, 0);
    auto client = LoggedIn();
    EXPECT_EQ(client->Call("Test.Count").result["Result"], 1);
    EXPECT_TRUE(client->Authenticate("", "secret").ok);
    EXPECT_EQ(client->Call("Test.Count").result["Result"], 2);
    // Authenticating again with wrong credentials ends the connection as at the start.
    EXPECT_EQ(client->Authenticate("", "wrong").code, kAuthenticationFailed);
    EXPECT_FALSE(client->ReadMessage());
}

TEST_F(RpcTest, ValuesOfEveryTypeCrossBothWays) {
    auto client = LoggedIn();
    std::string bytes("\0\x01\xff zero", 8);
    Json array = {1, "two", {{"three", 3.5}}, nullptr};
    const std::int64_t big = 9007199254740993LL;  // not representable as a double
    Reply r = client->Call("Test.Echo", {{"T",
                                          "Gr\xc3\xbc\xc3\x9f"
                                          "e \xe2\x82\xac \xf0\x9d\x84\x9e"},
                                         {"I", -2147483647 - 1},
                                         {"L", big},
                                         {"B", false},
                                         {"S", {{"base64", "AAH/IHplcm8="}}},
                                         {"A", array},
                                         {"V", "v"},
                                         {"extra", "ignored"}});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.result["OT"],
              "Gr\xc3\xbc\xc3\x9f"
              "e \xe2\x82\xac \xf0\x9d\x84\x9e|v");
    EXPECT_EQ(ResultText(r, "OT"), L"Gr\u00fc\u00dfe \u20ac \U0001D11E|v");
    EXPECT_EQ(r.result["OI"], -2147483647 - 1);
    EXPECT_EQ(r.result["OL"].get<std::int64_t>(), big);
    EXPECT_EQ(r.result["Result"].get<std::int64_t>(), big - 1);
    EXPECT_EQ(r.result["OB"], true);
    EXPECT_EQ(r.result["OS"], Json({{"base64", "AAH/IHplcm8="}}));
    EXPECT_EQ(r.result["OA"], array);
    EXPECT_EQ(r.result["V"], "v!");
    EXPECT_EQ(r.result.size(), 8u);  // var and out parameters and the result, nothing else

    r = client->Call("Test.Echo",
                     {{"T", ""}, {"I", 0}, {"L", 0}, {"B", true}, {"S", nullptr}, {"A", nullptr}, {"V", ""}});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.result["OS"].is_null());
    EXPECT_TRUE(r.result["OA"].is_null());

    // What a method leaves alone comes back as passed in (var) or empty (out and result).
    r = client->Call("Test.Untouched", {{"V", "kept"}});
    EXPECT_EQ(r.result, Json({{"V", "kept"}, {"O", nullptr}, {"Result", false}}));
}

TEST_F(RpcTest, BadRequestsGetTheirErrorsAndTheConnectionGoesOn) {
    auto client = LoggedIn();
    Json good = {{"T", ""}, {"I", 0}, {"L", 0}, {"B", true}, {"S", nullptr}, {"A", nullptr}, {"V", ""}};
    struct Case {
        const char* key;
        Json value;  // discarded: the parameter is left out
    } params[] = {
        {"I", Json(Json::value_t::discarded)},
        {"V", Json(Json::value_t::discarded)},
        {"I", "1"},
        {"I", 1.0},
        {"I", 2147483648LL},
        {"L", 18446744073709551615ULL},
        {"L", 1e3},
        {"B", 1},
        {"T", nullptr},
        {"S", "AAAA"},
        {"S", {{"base64", "A"}}},
        {"A", Json::object()},
    };
    for (auto& p : params) {
        Json request = good;
        if (p.value.is_discarded())
            request.erase(p.key);
        else
            request[p.key] = p.value;
        Reply r = client->Call("Test.Echo", request);
        EXPECT_EQ(r.code, kInvalidParams) << request;
        EXPECT_NE(r.message.find(std::string(" ") + p.key), std::string::npos) << r.message;
    }
    EXPECT_EQ(client->Call("Test.Echo", Json::array()).code, kInvalidParams);
    EXPECT_EQ(client->Call("Test.Ask", {{"C", {{"name", "x"}}}, {"Times", 1}}).code, kInvalidParams);

    for (const char* name : {"Test.Nothing", "Test.echo", "Other.Echo", "Test.", "Echo"})
        EXPECT_EQ(client->Call(name).code, kMethodNotFound) << name;

    Reply refused = client->Call("Test.Refused");
    EXPECT_EQ(refused.code, kCallRefused);
    EXPECT_EQ(refused.message, "not for you");
    Reply failed = client->Call("Test.Fail");
    EXPECT_EQ(failed.code, kInternalError);
    EXPECT_EQ(failed.message, "it broke");

    // A message that is JSON but no request is refused; the connection stays.
    ASSERT_TRUE(client->SendJson(Json::array({1, 2})));
    auto reply = client->ReadMessage();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["error"]["code"], kInvalidRequest);
    EXPECT_TRUE((*reply)["id"].is_null());

    EXPECT_EQ(client->Call("Test.Count").result["Result"], 1);
}

TEST_F(RpcTest, BrokenFramesEndOnlyTheirConnection) {
    auto bystander = LoggedIn();
    EXPECT_EQ(bystander->Call("Test.Count").result["Result"], 1);
    struct Case {
        std::string bytes;
        int code;
    } cases[] = {
        {"Content-Type: x\r\n\r\n{}", kInvalidRequest},
        {"Content-Length: abc\r\n\r\n", kInvalidRequest},
        {"Content-Length: -2\r\n\r\n{}", kInvalidRequest},
        {"Content-Length: 67108865\r\n\r\n", kInvalidRequest},
        {"Content-Length: 99999999999999999999999\r\n\r\n", kInvalidRequest},
        {"Content-Length: 5\r\n\r\nhello", kParseError},
        {"Content-Length: 2\r\n\r\n\xff}", kParseError},
        {std::string(9000, 'x'), kInvalidRequest},
        {"Content-Length: 400000\r\n\r\n" + std::string(200000, '[') + std::string(200000, ']'), kParseError},
    };
    for (auto& c : cases) {
        auto client = LoggedIn();
        EXPECT_EQ(client->Call("Test.Count").result["Result"], 1);
        ASSERT_TRUE(client->SendRaw(c.bytes));
        auto reply = client->ReadMessage();
        ASSERT_TRUE(reply) << c.bytes.substr(0, 40);
        EXPECT_EQ((*reply)["error"]["code"], c.code) << c.bytes.substr(0, 40);
        EXPECT_TRUE((*reply)["id"].is_null());
        EXPECT_FALSE(client->ReadMessage()) << "still open after " << c.bytes.substr(0, 40);
    }
    EXPECT_TRUE(SessionsDropTo(1));
    EXPECT_EQ(bystander->Call("Test.Count").result["Result"], 2);

    // Nesting up to the limit is fine (request, params and A take three levels), and brackets inside
    // strings do not count.
    auto deep = LoggedIn();
    std::string nested = std::string(kMaxNesting - 3, '[') + R"("]]\"[[[")" + std::string(kMaxNesting - 3, ']');
    Json echo = {{"T", ""}, {"I", 0}, {"L", 0}, {"B", true}, {"S", nullptr}, {"V", ""}};
    echo["A"] = Json::array({Json::parse(nested)});
    Reply r = deep->Call("Test.Echo", echo);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.result["OA"], echo["A"]);

    // Other header lines are ignored, the field name's case is not significant, and frames may arrive
    // split or several at once.
    auto client = LoggedIn();
    std::string body = R"({"jsonrpc":"2.0","id":7,"method":"Test.Count","params":{}})";
    std::string frame = "X-Note: hi\r\ncontent-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    ASSERT_TRUE(client->SendRaw(frame + frame.substr(0, 10)));
    ASSERT_TRUE(client->SendRaw(frame.substr(10)));
    for (int expected : {1, 2}) {
        auto reply = client->ReadMessage();
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["id"], 7);
        EXPECT_EQ((*reply)["result"]["Result"], expected);
    }
}

TEST_F(RpcTest, CallbacksRunWithinTheCall) {
    auto client = LoggedIn();
    std::vector<Json> seen;
    int n = 0;
    Reply r = client->Call("Test.Ask", {{"C", {{"callback", "cb1"}}}, {"Times", 3}},
                           [&](const std::string& name, const Json& value) -> std::optional<Json> {
                               seen.push_back({name, value});
                               if (++n == 2) return std::nullopt;
                               return Json("answer " + std::to_string(n));
                           });
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.result["Result"], Json({"answer 1", "no value", "answer 3"}));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], Json({"cb1", {{"question", 1}}}));

    // No callback passed: the method sees none.
    r = client->Call("Test.Ask", {{"C", nullptr}, {"Times", 3}});
    EXPECT_EQ(r.result["Result"], Json::array());

    // The client answers a callback with an error: the method's callback raises.
    ASSERT_TRUE(client->SendJson({{"jsonrpc", "2.0"},
                                  {"id", 50},
                                  {"method", "Test.Ask"},
                                  {"params", {{"C", {{"callback", "x"}}}, {"Times", 1}}}}));
    auto request = client->ReadMessage();
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["method"], "$/callback");
    EXPECT_EQ((*request)["id"].get<std::string>().rfind("cb-", 0), 0u);
    // A request sent while the call runs is refused, and the call goes on.
    ASSERT_TRUE(client->SendJson({{"jsonrpc", "2.0"}, {"id", 51}, {"method", "Test.Count"}, {"params", {}}}));
    auto refusal = client->ReadMessage();
    ASSERT_TRUE(refusal);
    EXPECT_EQ((*refusal)["id"], 51);
    EXPECT_EQ((*refusal)["error"]["code"], kInvalidRequest);
    ASSERT_TRUE(client->SendJson(
        {{"jsonrpc", "2.0"}, {"id", (*request)["id"]}, {"error", {{"code", 1}, {"message", "nope"}}}}));
    auto reply = client->ReadMessage();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["id"], 50);
    EXPECT_EQ((*reply)["error"]["code"], kInternalError);
    EXPECT_EQ((*reply)["error"]["message"], "The client's callback failed: nope");
}

TEST_F(RpcTest, AClientThatLeavesDuringACallbackEndsTheCallAndItsSession) {
    auto client = LoggedIn();
    EXPECT_EQ(client->Call("Test.Count").result["Result"], 1);
    EXPECT_EQ(liveSessions, 1);
    Reply r = client->Call("Test.Ask", {{"C", {{"callback", "c"}}}, {"Times", 5}},
                           [&](const std::string&, const Json&) -> std::optional<Json> {
                               client->Close();
                               return Json(1);
                           });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(SessionsDropTo(0));
}

TEST_F(RpcTest, EachConnectionHasItsOwnSessionAndThreadAndStopEndsThemAll) {
    auto a = LoggedIn();
    auto b = LoggedIn();
    EXPECT_EQ(liveSessions, 0);  // a session is made for the first call, not at login
    EXPECT_EQ(a->Call("Test.Count").result["Result"], 1);
    EXPECT_EQ(a->Call("Test.Count").result["Result"], 2);
    EXPECT_EQ(b->Call("Test.Count").result["Result"], 1);
    EXPECT_EQ(liveSessions, 2);

    // a waits inside a callback; b is served meanwhile.
    Gate gate;
    Reply blocked;
    std::thread t([&] {
        blocked = a->Call("Test.Ask", {{"C", {{"callback", "slow"}}}, {"Times", 1}},
                          [&](const std::string&, const Json&) -> std::optional<Json> {
                              gate.Enter();
                              return Json("late");
                          });
    });
    ASSERT_TRUE(gate.WaitEntered());
    EXPECT_EQ(b->Call("Test.Count").result["Result"], 2);
    EXPECT_FALSE(gate.open);  // b's reply came while a was still held
    gate.Open();
    t.join();
    EXPECT_EQ(blocked.result["Result"], Json({"late"}));

    b.reset();
    EXPECT_TRUE(SessionsDropTo(1));
    server_->Stop();
    EXPECT_EQ(liveSessions, 0);
    EXPECT_FALSE(a->ReadMessage());
}

// A session knows the address its client connects from as the network saw it: what the server
// trusts must not be what the client says of itself.
TEST_F(RpcTest, ASessionSeesTheAddressItsClientConnectsFrom) {
    for (const char* source : {"127.0.0.2", "127.0.0.3", ""}) {
        auto c = LoggedIn(source);
        EXPECT_EQ(c->Call("Test.Peer").result["Result"], *source ? source : "127.0.0.1") << source;
    }
}

}  // namespace
}  // namespace platform::rpc
