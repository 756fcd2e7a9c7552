// The real program under wine, reached over loopback with the transport's client library: connection
// login, the challenge-response of SetAddress, the authorization filter, the last-error discipline, the
// method catalogue and the transport's errors.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "memory_console.h"
#include "password_digest.h"
#include "rpc_client.h"
#include "rpc_server.h"
#include "server_process.h"
#include "tcp_server.h"
#include "text.h"

namespace tarn {
namespace {

using platform::rpc::Client;
using platform::rpc::Json;
using platform::rpc::Reply;
using testing::FreePort;
using testing::ServerProcess;
using testing::TempDir;

std::string MethodsDigest(const std::string& text) {
    return ToUtf8(PasswordDigestWith(FromUtf8(text), kDefaultDigestKey, kDefaultDigestSuffix));
}
// What a client sends as the connection password for the password "pw".
const std::string kLogin = MethodsDigest(MethodsDigest("pw"));

bool IsUpperHex32(const std::string& s) {
    return s.size() == 32 && s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// A running server with its own scratch root, and clients for it.
class RemoteMethods : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = FreePort();
        server_ = std::make_unique<ServerProcess>(std::vector<std::wstring>{
            L"-password=pw", L"-port=" + std::to_wstring(port_), L"-scratchdir=" + scratch_.Path()});
        ASSERT_TRUE(server_->WaitFor("\r\n>")) << server_->Output();
    }
    void TearDown() override {
        server_->Send("q");
        EXPECT_EQ(server_->Wait(), 0) << server_->Output();
    }

    std::unique_ptr<Client> Connect() { return Client::Connect("127.0.0.1", port_); }
    std::unique_ptr<Client> LoggedIn() {
        auto c = Connect();
        Reply r = c->Authenticate("", kLogin);
        EXPECT_TRUE(r.ok && r.result == true) << r.message;
        return c;
    }
    static Reply Call(Client& c, const std::string& method, const Json& params = Json::object(),
                      const Client::CallbackHandler& handler = {}) {
        return c.Call("TServerMethods." + method, params, handler);
    }
    // SetAddress answered as a well-behaved client does.
    static Reply Authorize(Client& c, const std::string& address) {
        std::string challenge;
        return Call(c, "SetAddress", {{"Address", address}, {"AuthenticationCallback", {{"callback", "auth"}}}},
                    [&](const std::string&, const Json& value) -> std::optional<Json> {
                        if (challenge.empty()) {
                            challenge = value.get<std::string>();
                            return Json("first answer");
                        }
                        return Json(MethodsDigest(challenge + "first answer" + challenge + address));
                    });
    }
    static bool Authorized(Client& c) { return Call(c, "ClearResources").ok; }
    // The console's client list; sessions leave it a moment after their connection ends.
    std::string ClientsEventually(const std::string& expected) {
        std::string listed;
        for (int i = 0; i < 200 && (listed = server_->Command("c")) != expected; ++i) Sleep(50);
        return listed;
    }

    platform::SocketLibrary sockets_;
    TempDir scratch_;
    int port_ = 0;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(RemoteMethods, ConnectionLoginAndVerifyPlatform) {
    for (auto [user, password] :
         {std::pair<std::string, std::string>{"user", kLogin}, {"", MethodsDigest("pw")}, {"", "pw"}, {"", ""}}) {
        auto c = Connect();
        Reply r = c->Authenticate(user, password);
        EXPECT_EQ(r.code, platform::rpc::kAuthenticationFailed) << user << "/" << password;
        EXPECT_EQ(r.message, "Authentication failed");
        EXPECT_FALSE(c->ReadMessage());  // the connection was closed
    }

    auto c = LoggedIn();
    Reply r = Call(*c, "VerifyPlatform", {{"APlatform", "Win32"}});
    ASSERT_TRUE(r.ok) << r.message;
    const std::string serverPlatform = sizeof(void*) == 8 ? "Win64" : "Win32";
    EXPECT_EQ(r.result, Json({{"Result", true},
                              {"ServerPlatform", serverPlatform},
                              {"ServerMajorVersion", 103},
                              {"ServerMinorVersion", 115},
                              {"ScratchDir", ToUtf8(scratch_.Path())}}));
    for (auto [platform, accepted] : {std::pair<const char*, bool>{"Android", true},
                                      {"Win64", sizeof(void*) == 8},
                                      {"win32", false},
                                      {"Linux", false}})
        EXPECT_EQ(Call(*c, "VerifyPlatform", {{"APlatform", platform}}).result["Result"], accepted) << platform;

    // The scratch directory is fixed by its first use: a later SetName does not move it.
    EXPECT_TRUE(Call(*c, "SetName", {{"Name", "later"}}).ok);
    EXPECT_EQ(Call(*c, "VerifyPlatform", {{"APlatform", "Win32"}}).result["ScratchDir"], ToUtf8(scratch_.Path()));

    // Named first: the session gets its own directory below the root, created on the spot.
    auto named = LoggedIn();
    ASSERT_TRUE(Call(*named, "SetName", {{"Name", "ide-1"}}).ok);
    std::wstring own = scratch_.Path() + L"ide-1\\";
    EXPECT_EQ(Call(*named, "VerifyPlatform", {{"APlatform", "Win32"}}).result["ScratchDir"], ToUtf8(own));
    EXPECT_NE(GetFileAttributesW(own.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(RemoteMethodsScratch, AScratchDirectoryThatCannotBeCreatedIsReportedOnTheConsole) {
    platform::SocketLibrary sockets;
    TempDir dir;
    // A file where the scratch root should be: no directory can be made below it.
    std::wstring blocker = dir.Write(L"blocker", "x");
    int port = FreePort();
    ServerProcess server({L"-password=pw", L"-port=" + std::to_wstring(port), L"-scratchdir=" + blocker});
    ASSERT_TRUE(server.WaitFor("\r\n>"));
    server.Take();
    auto c = Client::Connect("127.0.0.1", port);
    ASSERT_TRUE(c->Authenticate("", kLogin).ok);
    ASSERT_TRUE(c->Call("TServerMethods.SetName", {{"Name", "s"}}).ok);
    Reply r = c->Call("TServerMethods.VerifyPlatform", {{"APlatform", "Win32"}});
    EXPECT_EQ(r.result["ScratchDir"], ToUtf8(blocker + L"\\s\\"));
    std::string expected = "\r\nUnable to create directory: " + ToAnsi(blocker) + "\\s\r\n>";
    EXPECT_TRUE(server.WaitFor(expected)) << server.Output();
    server.Send("q");
    EXPECT_EQ(server.Wait(), 0);
}

TEST_F(RemoteMethods, OnlyTheLoginMethodsBeforeSetAddressSucceeds) {
    auto c = LoggedIn();
    for (const char* method : {"ListFiles", "GetLastError", "ClearResources", "CodeSignApplication"}) {
        Json params = std::string(method) == "ListFiles" ? Json{{"Dir", ""}, {"Attr", 0}, {"IncludesTimeStamp", false}}
                      : std::string(method) == "CodeSignApplication"
                          ? Json{{"Path", ""}, {"Identity", ""}, {"Entitlement", ""}}
                          : Json::object();
        Reply r = Call(*c, method, params);
        EXPECT_EQ(r.code, platform::rpc::kCallRefused) << method;
        EXPECT_EQ(r.message, "Unauthorized user, all server requests are ignored") << method;
    }
    EXPECT_TRUE(Call(*c, "VerifyPlatform", {{"APlatform", "Win32"}}).ok);
    EXPECT_TRUE(Call(*c, "SetName", {{"Name", "n"}}).ok);

    ASSERT_TRUE(Authorize(*c, "10.0.0.7").ok);
    // The refusals touched no last error.
    Reply last = Call(*c, "GetLastError");
    EXPECT_EQ(last.result, Json({{"Result", ""}, {"ErrorCode", 0}}));
}

TEST_F(RemoteMethods, ChallengeResponse) {
    struct Case {
        const char* name;
        std::function<std::optional<Json>(int n, const std::string& challenge, const std::string& address)> answer;
        bool authorized;
        int callbacks;
    } cases[] = {
        {"right answer",
         [](int n, const std::string& ch, const std::string& a) -> std::optional<Json> {
             return n == 1 ? Json("x") : Json(MethodsDigest(ch + "x" + ch + a));
         },
         true, 2},
        {"lower-case answer",
         [](int n, const std::string& ch, const std::string& a) -> std::optional<Json> {
             return n == 1 ? Json("x") : Json(ToUtf8(LowerCase(FromUtf8(MethodsDigest(ch + "x" + ch + a)))));
         },
         false, 2},
        {"answer built from another first answer",
         [](int n, const std::string& ch, const std::string& a) -> std::optional<Json> {
             return n == 1 ? Json("x") : Json(MethodsDigest(ch + "y" + ch + a));
         },
         false, 2},
        {"a number as first answer",
         [](int n, const std::string& ch, const std::string& a) -> std::optional<Json> {
             return n == 1 ? Json(42) : Json(MethodsDigest(ch + "42" + ch + a));
         },
         true, 2},
        {"no value first",
         [](int, const std::string&, const std::string&) -> std::optional<Json> { return std::nullopt; }, false, 1},
        {"no value second",
         [](int n, const std::string&, const std::string&) -> std::optional<Json> {
             if (n == 1) return Json("x");
             return std::nullopt;
         },
         false, 2},
    };
    std::vector<std::unique_ptr<Client>> clients;
    std::string listed;
    int index = 0;
    for (auto& k : cases) {
        std::string address = "192.168.1." + std::to_string(++index);
        auto c = LoggedIn();
        std::vector<std::string> challenges;
        Reply r = Call(*c, "SetAddress", {{"Address", address}, {"AuthenticationCallback", {{"callback", "a"}}}},
                       [&](const std::string& name, const Json& value) -> std::optional<Json> {
                           EXPECT_EQ(name, "a");
                           challenges.push_back(value.is_string() ? value.get<std::string>() : value.dump());
                           return k.answer(int(challenges.size()), challenges.front(), address);
                       });
        EXPECT_TRUE(r.ok) << k.name << ": " << r.message;
        EXPECT_EQ(r.result, Json::object()) << k.name;  // a procedure
        ASSERT_EQ(int(challenges.size()), k.callbacks) << k.name;
        EXPECT_TRUE(IsUpperHex32(challenges[0])) << challenges[0];
        if (k.callbacks == 2) {
            EXPECT_EQ(challenges[0], challenges[1]);
        }
        EXPECT_EQ(Authorized(*c), k.authorized) << k.name;
        listed += address + "\r\n";
        clients.push_back(std::move(c));
    }
    // Every client that called SetAddress is listed, authorized or not.
    EXPECT_EQ(server_->Command("c"), listed);

    // A second SetAddress runs the exchange again but cannot enter the session twice.
    Reply again = Authorize(*clients[1], "192.168.1.2");
    EXPECT_EQ(again.code, platform::rpc::kInternalError);
    EXPECT_FALSE(again.message.empty());
    EXPECT_TRUE(Authorized(*clients[1]));

    // Sessions leave the table when their connections end.
    clients.clear();
    EXPECT_EQ(ClientsEventually("No client connected\r\n"), "No client connected\r\n");
}

TEST_F(RemoteMethods, ClientThatLeavesDuringTheChallengeIsForgotten) {
    auto c = LoggedIn();
    Reply r = Call(*c, "SetAddress", {{"Address", "leaver"}, {"AuthenticationCallback", {{"callback", "a"}}}},
                   [&](const std::string&, const Json&) -> std::optional<Json> {
                       c->Close();
                       return Json("x");
                   });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(ClientsEventually("No client connected\r\n"), "No client connected\r\n");
}

TEST_F(RemoteMethods, LastErrorAndTheMethodsThatDoNothing) {
    auto c = LoggedIn();
    ASSERT_TRUE(Authorize(*c, "here").ok);
    EXPECT_EQ(Call(*c, "GetLastError").result, Json({{"Result", ""}, {"ErrorCode", 0}}));

    // A failing method reports through the last error, without a fake success.
    Reply listed = Call(*c, "ListFilesEx", {{"Dir", "none"}, {"Attr", 0}, {"FilterList", nullptr}});
    ASSERT_TRUE(listed.ok) << listed.message;
    EXPECT_TRUE(listed.result["Result"].is_null());
    const Json failure = {{"Result", "Directory does not exist: " + ToUtf8(scratch_.Path()) + "none\\"},
                          {"ErrorCode", 5}};
    EXPECT_EQ(Call(*c, "GetLastError").result, failure);

    struct Case {
        const char* method;
        Json params;
        Json result;
    } nothing[] = {
        {"ClearResources", Json::object(), {{"Result", true}}},
        {"GetXcodeSDKs", Json::object(), {{"Result", nullptr}}},
        {"GetDevices", {{"Device", true}}, {{"Result", nullptr}}},
        {"GetProvisionProfiles", {{"DeviceId", "d"}, {"Kind", 1}}, {{"Result", nullptr}}},
        {"CodeSignApplication", {{"Path", "p"}, {"Identity", "i"}, {"Entitlement", "e"}}, {{"Result", true}}},
        {"CreateDebugSymbolBundle", {{"Path", "p"}, {"DebugSymbolPath", "d"}}, {{"Result", true}}},
        {"CreateIPhoneArchiveFile",
         {{"Path", "p"}, {"ArchivePath", "a"}, {"Identity", "i"}, {"ProfilePath", "f"}, {"Kind", 0}},
         {{"Result", true}}},
        {"CreateProductArchiveFile",
         {{"Path", "p"}, {"InstallPath", "i"}, {"ArchivePath", "a"}, {"Identity", "d"}},
         {{"Result", true}}},
        {"InstallIPhoneArchiveFile", {{"Path", "p"}, {"DeviceId", "d"}}, {{"Result", true}}},
        {"GetDeveloperID",
         {{"ProfilePathOrCertificate", "p"}, {"IsCertificate", false}},
         {{"Result", true}, {"DeveloperID", ""}}},
        {"CreateUniversalFile",
         {{"SourcePath1", "a"}, {"SourcePath2", "b"}, {"UniversalPath", "u"}, {"KeepSource", true}},
         {{"Result", true}}},
        {"GetIOSLauncher", {{"DeviceFamily", "f"}, {"Debug", true}}, {{"Result", ""}}},
    };
    for (auto& k : nothing) {
        Reply r = Call(*c, k.method, k.params);
        EXPECT_EQ(r.result, k.result) << k.method << " " << r.message;
    }
    // Succeeding calls leave the last failure in place.
    EXPECT_EQ(Call(*c, "GetLastError").result, failure);
}

TEST_F(RemoteMethods, AllPublishedMethodsAreThere) {
    const char* methods[] = {
        "PutFile",
        "PutFileEx",
        "PutRemoteFile",
        "PutRemoteFileEx",
        "GetFile",
        "ListFiles",
        "ListFilesEx",
        "RemoveFile",
        "RemoveFileEx",
        "RemoveFiles",
        "RemoveFilesEx",
        "CleanDir",
        "CleanDirEx",
        "FileExists",
        "FileExistsEx",
        "GetSymLinkInfo",
        "GetSymLinkTargetPath",
        "CreateSymLink",
        "VerifyPlatform",
        "DirExists",
        "ExpandPath",
        "ExpandAllPaths",
        "Run",
        "Debug",
        "GetDebugWithPort",
        "GetEnv",
        "GetEnvEx",
        "SetEnvEx",
        "SetName",
        "SetSDKPath",
        "SetAddress",
        "SetSupportSymLink",
        "GetLastError",
        "ClearResources",
        "GetXcodeSDKs",
        "GetDevices",
        "GetProvisionProfiles",
        "CodeSignApplication",
        "CreateDebugSymbolBundle",
        "CreateIPhoneArchiveFile",
        "CreateProductArchiveFile",
        "InstallIPhoneArchiveFile",
        "GetDeveloperID",
        "CreateUniversalFile",
        "GDBStart",
        "GDBStop",
        "GDBInterrupt",
        "GDBLog",
        "GDBTerminate",
        "GDBSendRequest",
        "GDBGetReply",
        "GDBGetLastError",
        "GetIOSLauncher",
    };
    ASSERT_EQ(std::size(methods), 53u);
    auto c = LoggedIn();
    ASSERT_TRUE(Authorize(*c, "cat").ok);
    for (const char* m : methods) {
        // Parameter names are checked before anything runs; an unknown name would be -32601.
        Reply r = Call(*c, m, {{"Unexpected", 1}});
        EXPECT_NE(r.code, platform::rpc::kMethodNotFound) << m;
    }
    // Var and out parameters come back under their own names.
    Reply r = Call(*c, "FileExists", {{"Path", "x"}});
    ASSERT_TRUE(r.ok) << r.message;
    for (const char* name : {"Result", "Path", "TSDate", "TSTime", "Size", "Attr", "NeedTranslation"})
        EXPECT_TRUE(r.result.contains(name)) << name;
    EXPECT_EQ(r.result.size(), 7u);
    EXPECT_EQ(r.result["Path"], ToUtf8(scratch_.Path()) + "x");  // the var parameter, expanded
    EXPECT_EQ(r.result["Size"], -1);
    r = Call(*c, "GetFile",
             {{"Path", "x"}, {"TSDate", 1}, {"TSTime", 2}, {"Size", 9007199254740993LL}, {"NeedTranslation", false}});
    EXPECT_EQ(r.result, Json({{"Result", nullptr}, {"Size", 9007199254740993LL}}));
}

TEST_F(RemoteMethods, AClientHeldInACallbackDoesNotDelayAnother) {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, release = false;
    auto slow = LoggedIn();
    Reply slowReply;
    std::thread t([&] {
        slowReply = Call(*slow, "SetAddress", {{"Address", "slow"}, {"AuthenticationCallback", {{"callback", "a"}}}},
                         [&](const std::string&, const Json& value) -> std::optional<Json> {
                             std::unique_lock<std::mutex> lock(mutex);
                             held = true;
                             changed.notify_all();
                             changed.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
                             return std::nullopt;
                         });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return held; }));
    }
    auto quick = LoggedIn();
    EXPECT_TRUE(Authorize(*quick, "quick").ok);
    EXPECT_TRUE(Call(*quick, "VerifyPlatform", {{"APlatform", "Win32"}}).ok);
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_FALSE(release);
        release = true;
        changed.notify_all();
    }
    t.join();
    EXPECT_TRUE(slowReply.ok) << slowReply.message;
    EXPECT_FALSE(Authorized(*slow));
}

TEST_F(RemoteMethods, TransportErrorsLeaveTheServerServing) {
    auto bystander = LoggedIn();
    ASSERT_TRUE(Authorize(*bystander, "bystander").ok);

    auto c = LoggedIn();
    EXPECT_EQ(Call(*c, "NoSuchMethod").code, platform::rpc::kMethodNotFound);
    Reply wrongType = Call(*c, "VerifyPlatform", {{"APlatform", 32}});
    EXPECT_EQ(wrongType.code, platform::rpc::kInvalidParams);
    EXPECT_NE(wrongType.message.find("APlatform"), std::string::npos);
    Reply missing = Call(*c, "SetName", Json::object());
    EXPECT_EQ(missing.code, platform::rpc::kInvalidParams);
    EXPECT_NE(missing.message.find("Name"), std::string::npos);
    EXPECT_TRUE(Call(*c, "SetName", {{"Name", "n"}}).ok);  // the connection goes on

    struct Case {
        std::string bytes;
        int code;
    } broken[] = {
        {"Content-Type: text\r\n\r\n{}", platform::rpc::kInvalidRequest},
        {"Content-Length: 1x\r\n\r\n{}", platform::rpc::kInvalidRequest},
        {"Content-Length: 100000000\r\n\r\n", platform::rpc::kInvalidRequest},
        {"Content-Length: 8\r\n\r\nnot json", platform::rpc::kParseError},
    };
    for (auto& k : broken) {
        auto b = LoggedIn();
        ASSERT_TRUE(b->SendRaw(k.bytes));
        auto reply = b->ReadMessage();
        ASSERT_TRUE(reply) << k.bytes;
        EXPECT_EQ((*reply)["error"]["code"], k.code) << k.bytes;
        EXPECT_TRUE((*reply)["id"].is_null());
        EXPECT_FALSE(b->ReadMessage()) << k.bytes;
    }
    EXPECT_TRUE(Authorized(*bystander));
    EXPECT_TRUE(Call(*c, "VerifyPlatform", {{"APlatform", "Win32"}}).ok);
}

}  // namespace
}  // namespace tarn
