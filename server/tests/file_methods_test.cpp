// The file methods of the real program under wine, through the transport's client library: putting,
// getting and testing files with their time stamps, progress reports and their answers, restricted
// mode, listings, and deletion.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "base64.h"

#include "md5.h"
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
using testing::FreePort;
using testing::ReadAll;
using testing::ServerProcess;
using testing::TempDir;

std::string Digest(const std::string& text) {
    return ToUtf8(PasswordDigestWith(FromUtf8(text), kDefaultDigestKey, kDefaultDigestSuffix));
}
std::string U8(const std::wstring& text) { return ToUtf8(text); }
std::string Hash(std::string_view bytes) { return platform::Md5::hexUpper(platform::Md5::of(bytes)); }
Json StreamOf(const std::string& bytes) { return {{"base64", platform::Base64Encode(bytes)}}; }
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// 15 March 2024 (day 738960, as Python's date.toordinal counts) at 12:34:56.789, local time.
constexpr int kDate = 738960, kTime = ((12 * 60 + 34) * 60 + 56) * 1000 + 789;

std::vector<std::wstring> Names(const std::wstring& dir) {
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

// One logged-in, authorized session of a running server.
struct Session {
    std::unique_ptr<Client> client;
    std::wstring dir;  // its scratch directory, trailing "\"

    Reply Call(const std::string& method, const Json& params = Json::object(),
               const Client::CallbackHandler& handler = {}) {
        return client->Call("TServerMethods." + method, params, handler);
    }
    Json Result(const std::string& method, const Json& params) {
        Reply r = Call(method, params);
        EXPECT_TRUE(r.ok) << method << ": " << r.message;
        return r.result["Result"];
    }
    Json LastError() {
        Reply r = Call("GetLastError");
        return Json::array({r.result["ErrorCode"], r.result["Result"]});
    }
    bool Put(const std::wstring& dir, const std::wstring& name, const std::string& bytes, int flags = 0) {
        return Result("PutFile", {{"Dir", U8(dir)},
                                  {"Name", U8(name)},
                                  {"TSDate", kDate},
                                  {"TSTime", kTime},
                                  {"Size", bytes.size()},
                                  {"Stream", StreamOf(bytes)},
                                  {"Flags", flags}}) == true;
    }
};

class ServerFixture {
public:
    ServerFixture(bool restricted) {
        port_ = FreePort();
        std::vector<std::wstring> args{L"-password=pw", L"-port=" + std::to_wstring(port_),
                                       L"-scratchdir=" + scratch_.Path()};
        if (!restricted) args.push_back(L"-unrestricted");
        server_ = std::make_unique<ServerProcess>(args);
        started_ = server_->WaitFor("\r\n>");
    }
    ~ServerFixture() {
        server_->Send("q");
        server_->Wait();
    }
    bool Started() const { return started_; }
    const std::wstring& Root() const { return scratch_.Path(); }

    Session Open(const std::string& name) {
        Session s{Client::Connect("127.0.0.1", port_), {}};
        EXPECT_TRUE(s.client->Authenticate("", Digest(Digest("pw"))).ok);
        EXPECT_TRUE(s.Call("SetName", {{"Name", name}}).ok);
        std::string challenge;
        const std::string address = "test";
        s.Call("SetAddress", {{"Address", address}, {"AuthenticationCallback", {{"callback", "auth"}}}},
               [&](const std::string&, const Json& value) -> std::optional<Json> {
                   if (challenge.empty()) {
                       challenge = value.get<std::string>();
                       return Json("a");
                   }
                   return Json(Digest(challenge + "a" + challenge + address));
               });
        s.dir = FromUtf8(s.Call("VerifyPlatform", {{"APlatform", "Win32"}}).result["ScratchDir"].get<std::string>());
        return s;
    }

private:
    platform::SocketLibrary sockets_;
    TempDir scratch_;
    int port_ = 0;
    std::unique_ptr<ServerProcess> server_;
    bool started_ = false;
};

// One restricted server for all tests of the suite; each test works in a session of its own name.
class FileMethods : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new ServerFixture(true); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server_->Started()); }
    static Session Open() { return server_->Open(::testing::UnitTest::GetInstance()->current_test_info()->name()); }

    static ServerFixture* server_;
    TempDir outside_;
};
ServerFixture* FileMethods::server_ = nullptr;

TEST_F(FileMethods, PutGetAndExistsRoundTripBytesAndTimeStamps) {
    Session s = Open();
    std::mt19937 random(7);
    std::string large(5 * 1024 * 1024 + 123, '\0');
    for (auto& c : large) c = char(random());
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {{"empty", ""}, {"small", std::string("line\r\n\0\xff tail", 13)}, {"several MB", large}};
    for (auto& k : cases) {
        std::wstring name = FromUtf8(k.what) + L".bin";
        ASSERT_TRUE(s.Put(L"sub/dir", name, k.bytes)) << k.what << " " << s.LastError();
        std::wstring onDisk = s.dir + L"sub\\dir\\" + name;
        EXPECT_EQ(Hash(ReadAll(onDisk)), Hash(k.bytes)) << k.what;

        // The file's modification time is the local moment the pair names.
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExW(onDisk.c_str(), GetFileExInfoStandard, &data));
        FILETIME local;
        SYSTEMTIME st;
        FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
        FileTimeToSystemTime(&local, &st);
        EXPECT_EQ(std::make_tuple(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds),
                  std::make_tuple(2024, 3, 15, 12, 34, 56, 789))
            << k.what;

        Reply got = s.Call("GetFile", {{"Path", "sub/dir/" + std::string(k.what) + ".bin"},
                                       {"TSDate", 1},
                                       {"TSTime", 2},
                                       {"Size", 3},
                                       {"NeedTranslation", false}});
        ASSERT_TRUE(got.ok && got.result["Result"].is_object()) << k.what << " " << got.message;
        auto bytes = platform::Base64Decode(got.result["Result"]["base64"].get<std::string>());
        ASSERT_TRUE(bytes);
        EXPECT_EQ(Hash(*bytes), Hash(k.bytes)) << k.what;
        EXPECT_EQ(got.result["Size"], 3);  // passed back as it came

        Reply exists = s.Call("FileExists", {{"Path", "sub\\dir\\" + std::string(k.what) + ".bin"}});
        EXPECT_EQ(exists.result["Result"], true);
        EXPECT_EQ(exists.result["Path"], U8(onDisk));
        EXPECT_EQ(exists.result["TSDate"], kDate);
        EXPECT_EQ(exists.result["TSTime"], kTime);
        EXPECT_EQ(exists.result["Size"], k.bytes.size());
        EXPECT_EQ(exists.result["Attr"].get<int>() & 16, 0);
        EXPECT_EQ(exists.result["NeedTranslation"], false);

        Reply ex = s.Call("FileExistsEx", {{"Dir", "sub/dir"}, {"Name", U8(name)}, {"Flags", 0}});
        EXPECT_EQ(ex.result, Json({{"Result", true}, {"TSDate", kDate}, {"TSTime", kTime}, {"Size", k.bytes.size()}}));
    }

    // A missing file: False, size -1 and the moment the server started, the same for both tests.
    Reply missing = s.Call("FileExists", {{"Path", "nothing.txt"}});
    EXPECT_EQ(missing.result["Result"], false);
    EXPECT_EQ(missing.result["Path"], U8(s.dir + L"nothing.txt"));
    EXPECT_EQ(missing.result["Size"], -1);
    Reply missingEx = s.Call("FileExistsEx", {{"Dir", ""}, {"Name", "nothing.txt"}, {"Flags", 2}});
    EXPECT_EQ(missingEx.result["Result"], false);
    EXPECT_EQ(missingEx.result["TSDate"], missing.result["TSDate"]);
    EXPECT_EQ(missingEx.result["TSTime"], missing.result["TSTime"]);
    EXPECT_GT(missing.result["TSDate"].get<int>(), kDate);

    // A directory is no file.
    EXPECT_EQ(s.Call("FileExists", {{"Path", "sub"}}).result["Result"], false);
    EXPECT_EQ(s.Result("DirExists", {{"Directory", "sub/dir"}}), true);
    EXPECT_EQ(s.Result("DirExists", {{"Directory", ""}}), true);
    EXPECT_EQ(s.Result("DirExists", {{"Directory", "nowhere"}}), false);
}

TEST_F(FileMethods, GetFileFailuresAndPlaceholders) {
    Session s = Open();
    ASSERT_TRUE(s.Put(L"", L"big.bin.__ZK5000", "tiny"));
    Reply ex = s.Call("FileExistsEx", {{"Dir", ""}, {"Name", "big.bin"}, {"Flags", 2}});
    EXPECT_EQ(ex.result, Json({{"Result", true}, {"TSDate", kDate}, {"TSTime", kTime}, {"Size", 5000}}));
    // Without the flag the placeholder stands for nothing; a plain file asked for with it has no size.
    EXPECT_EQ(s.Call("FileExistsEx", {{"Dir", ""}, {"Name", "big.bin"}, {"Flags", 0}}).result["Result"], false);
    ASSERT_TRUE(s.Put(L"", L"plain.bin", "x"));
    EXPECT_EQ(s.Call("FileExistsEx", {{"Dir", ""}, {"Name", "plain.bin"}, {"Flags", 2}}).result["Size"], -1);

    // A missing file: no stream and the reason.
    Reply got = s.Call("GetFile",
                       {{"Path", "none.bin"}, {"TSDate", 0}, {"TSTime", 0}, {"Size", 0}, {"NeedTranslation", false}});
    EXPECT_TRUE(got.ok && got.result["Result"].is_null());
    Json last = s.LastError();
    EXPECT_EQ(last[0], 9);
    EXPECT_EQ(last[1].get<std::string>().rfind("Cannot open file \"" + U8(s.dir) + "none.bin\".", 0), 0u) << last;

    // Translation is for other platforms: the text changes, the number stays.
    got = s.Call("GetFile",
                 {{"Path", "plain.bin"}, {"TSDate", 0}, {"TSTime", 0}, {"Size", 0}, {"NeedTranslation", true}});
    EXPECT_TRUE(got.result["Result"].is_null());
    EXPECT_EQ(s.LastError(),
              Json::array({9, "Unable to preprocess file '" + U8(s.dir) + "plain.bin' (Linux or Mac platform only)"}));
}

TEST_F(FileMethods, PutFileExReportsProgressAndHonoursTheAnswers) {
    Session s = Open();
    const std::string bytes(40000, 'p');
    struct Case {
        const char* name;
        Json answer;  // to the first progress report; 1 afterwards
        bool result;
        std::vector<std::string> reports;
        std::string error;
    } cases[] = {
        {"go-on", 1, true, {"16384", "32768", "40000"}, ""},
        {"quiet", 4, true, {"16384"}, ""},
        {"stop", 3, false, {"16384"}, "Copying to '%' was cancelled"},
        {"other", 2, false, {"16384"}, "Copying to '%' ended after 16384 of 40000 bytes"},
        {"no-number", "x", false, {"16384"}, "'x' is not a valid integer value"},
    };
    for (auto& k : cases) {
        std::wstring target = s.dir + L"out\\" + FromUtf8(k.name) + L".bin";
        // An older file of the same name stays untouched by a failed put.
        ASSERT_TRUE(s.Put(L"out", FromUtf8(k.name) + L".bin", "older"));
        std::vector<std::string> seen;
        Reply r = s.Call("PutFileEx",
                         {{"Dir", "out"},
                          {"Name", std::string(k.name) + ".bin"},
                          {"TSDate", kDate},
                          {"TSTime", kTime},
                          {"Size", bytes.size()},
                          {"Stream", StreamOf(bytes)},
                          {"Flags", 0},
                          {"ListenerCallback", {{"callback", "progress"}}}},
                         [&](const std::string& name, const Json& value) -> std::optional<Json> {
                             EXPECT_EQ(name, "progress");
                             seen.push_back(value.get<std::string>());
                             return seen.size() == 2 ? k.answer : Json(1);
                         });
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.result["Result"], k.result) << k.name;
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0], U8(s.dir + L"out\\")) << k.name;  // first the directory
        EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()), k.reports) << k.name;
        if (k.result) {
            EXPECT_EQ(ReadAll(target), bytes) << k.name;
        } else {
            std::string error = k.error;
            if (auto at = error.find('%'); at != std::string::npos) error.replace(at, 1, U8(target));
            EXPECT_EQ(s.LastError(), Json::array({9, error})) << k.name;
            EXPECT_EQ(ReadAll(target), "older") << k.name;
        }
    }
    // Nothing but the targets is left in the directory: no partial files.
    EXPECT_EQ(Names(s.dir + L"out\\"),
              (std::vector<std::wstring>{L"go-on.bin", L"no-number.bin", L"other.bin", L"quiet.bin", L"stop.bin"}));

    // A stream shorter than the size: no file at all under the name.
    Reply shortPut = s.Call("PutFile", {{"Dir", "out"},
                                        {"Name", "short.bin"},
                                        {"TSDate", kDate},
                                        {"TSTime", kTime},
                                        {"Size", 20},
                                        {"Stream", StreamOf("0123456789")},
                                        {"Flags", 0}});
    EXPECT_EQ(shortPut.result["Result"], false);
    EXPECT_EQ(s.LastError(),
              Json::array({9, "Copying to '" + U8(s.dir) + "out\\short.bin' ended after 10 of 20 bytes"}));
    EXPECT_FALSE(Exists(s.dir + L"out\\short.bin"));

    // Without a size (-1) the whole stream makes the file, also an empty one; a size is no limit either.
    for (auto [name, size, bytes] : {std::tuple<const char*, int, const char*>{"unsized.bin", -1, ""},
                                     {"unsized2.bin", -1, "abc"},
                                     {"zero.bin", 0, "abc"}}) {
        Reply r = s.Call("PutFile", {{"Dir", "out"},
                                     {"Name", name},
                                     {"TSDate", kDate},
                                     {"TSTime", kTime},
                                     {"Size", size},
                                     {"Stream", StreamOf(bytes)},
                                     {"Flags", 0}});
        EXPECT_EQ(r.result["Result"], true) << name;
        EXPECT_EQ(ReadAll(s.dir + L"out\\" + FromUtf8(name)), bytes) << name;
        EXPECT_TRUE(Exists(s.dir + L"out\\" + FromUtf8(name))) << name;
    }

    // Flags 2 dates the file again; a time stamp that names no moment is refused before anything is written.
    EXPECT_TRUE(s.Put(L"", L"dated.bin", "d", 2));
    EXPECT_EQ(s.Call("FileExists", {{"Path", "dated.bin"}}).result["TSTime"], kTime);
    Reply badTime = s.Call("PutFile", {{"Dir", ""},
                                       {"Name", "bad.bin"},
                                       {"TSDate", kDate},
                                       {"TSTime", -5},
                                       {"Size", 1},
                                       {"Stream", StreamOf("b")},
                                       {"Flags", 0}});
    EXPECT_EQ(badTime.result["Result"], false);
    EXPECT_EQ(s.LastError(), Json::array({9, "'738960.-5' is not a valid timestamp"}));
    EXPECT_FALSE(Exists(s.dir + L"bad.bin"));
}

TEST_F(FileMethods, PutRemoteFileCopiesAFileOfThisMachine) {
    Session s = Open();
    std::string bytes(70000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    std::wstring source = outside_.Write(L"source.bin", bytes);
    std::vector<std::string> seen;
    Reply r = s.Call("PutRemoteFileEx",
                     {{"Dir", "copy"},
                      {"Name", "target.bin"},
                      {"TSDate", kDate},
                      {"TSTime", kTime},
                      {"Size", bytes.size()},
                      {"Path", U8(source)},
                      {"ListenerCallback", {{"callback", "l"}}}},
                     [&](const std::string&, const Json& value) -> std::optional<Json> {
                         seen.push_back(value.get<std::string>());
                         return Json(4);
                     });
    EXPECT_EQ(r.result["Result"], true) << s.LastError();
    EXPECT_EQ(seen, (std::vector<std::string>{U8(s.dir + L"copy\\"), "16384"}));
    EXPECT_EQ(Hash(ReadAll(s.dir + L"copy\\target.bin")), Hash(bytes));
    EXPECT_EQ(s.Call("FileExists", {{"Path", "copy/target.bin"}}).result["TSDate"], kDate);

    Reply missing = s.Call("PutRemoteFile", {{"Dir", ""},
                                             {"Name", "t.bin"},
                                             {"TSDate", kDate},
                                             {"TSTime", kTime},
                                             {"Size", 1},
                                             {"Path", U8(outside_.Path() + L"none.bin")}});
    EXPECT_EQ(missing.result["Result"], false);
    EXPECT_EQ(s.LastError()[0], 9);
    EXPECT_FALSE(Exists(s.dir + L"t.bin"));
}

TEST_F(FileMethods, RestrictedModeKeepsWritesAndDeletionsInTheSessionDirectory) {
    Session s = Open();
    const std::wstring root = server_->Root();
    const std::string copyText = "Copying file(s) to directory outside '" + U8(s.dir) +
                                 "' is not allowed; TarnServer is running in restricted mode";
    const std::string deleteText = "Deleting file(s) in directory outside '" + U8(s.dir) +
                                   "' is not allowed; TarnServer is running in restricted mode";
    std::wstring victim = outside_.Write(L"victim.txt", "v");
    std::wstring sibling = root + L"RestrictedModeKeepsWritesAndDeletionsInTheSessionDirectory2\\";
    CreateDirectoryW(sibling.c_str(), nullptr);
    const std::wstring above = root.substr(0, root.rfind(L'\\', root.size() - 2) + 1);

    auto put = [&](const std::wstring& dir, const std::wstring& name) {
        return Json{{"Dir", U8(dir)}, {"Name", U8(name)},        {"TSDate", kDate}, {"TSTime", kTime},
                    {"Size", 1},      {"Stream", StreamOf("x")}, {"Flags", 0}};
    };
    struct Case {
        const char* what;
        std::string method;
        Json params;
        const std::string& text;
    } cases[] = {
        {"dir ..", "PutFile", put(L"..", L"up.txt"), copyText},
        {"dir leading out", "PutFile", put(L"sub/../..", L"up.txt"), copyText},
        {"name ..", "PutFile", put(L"", L"../up.txt"), copyText},
        {"name .. below dir", "PutFile", put(L"sub", L"..\\..\\up.txt"), copyText},
        {"sibling with the same beginning", "PutFile", put(L"", L"..\\" + sibling.substr(root.size()) + L"x.txt"),
         copyText},
        {"absolute name", "PutFile", put(L"", outside_.Path() + L"abs.txt"), copyText},
        {"drive in dir", "PutFile", put(outside_.Path(), L"abs.txt"), copyText},
        {"device name", "PutFile", put(L"", L"NUL"), copyText},
        {"remote copy out",
         "PutRemoteFile",
         {{"Dir", ""},
          {"Name", U8(outside_.Path() + L"copy.txt")},
          {"TSDate", kDate},
          {"TSTime", kTime},
          {"Size", 1},
          {"Path", U8(victim)}},
         copyText},
        {"link out",
         "CreateSymLink",
         {{"Path", U8(victim)}, {"LinkPath", U8(outside_.Path() + L"link.txt")}},
         copyText},
        {"link to outside", "CreateSymLink", {{"Path", U8(victim)}, {"LinkPath", "link.txt"}}, copyText},
        {"remove ..", "RemoveFile", {{"Path", "../../" + U8(victim.substr(above.size()))}}, deleteText},
        {"remove absolute", "RemoveFile", {{"Path", U8(victim)}}, deleteText},
        {"remove files ..",
         "RemoveFiles",
         {{"Dir", ".."}, {"IncludeSubDir", true}, {"FilterList", nullptr}},
         deleteText},
        {"remove files absolute",
         "RemoveFilesEx",
         {{"Dir", U8(outside_.Path())},
          {"IncludeSubDir", true},
          {"FilterList", nullptr},
          {"ListenerCallback", nullptr}},
         deleteText},
        {"clean ..", "CleanDir", {{"Dir", "../"}, {"Stream", nullptr}}, deleteText},
        {"clean absolute",
         "CleanDirEx",
         {{"Dir", U8(outside_.Path())}, {"Stream", nullptr}, {"ListenerCallback", nullptr}},
         deleteText},
    };
    for (auto& k : cases) {
        // A success leaves the last error alone, so another failure comes first.
        s.Call("ListFilesEx", {{"Dir", "missing"}, {"Attr", 0}, {"FilterList", nullptr}});
        ASSERT_EQ(s.LastError()[0], 5);
        Reply r = s.Call(k.method, k.params);
        ASSERT_TRUE(r.ok) << k.what << ": " << r.message;
        EXPECT_EQ(r.result["Result"], false) << k.what;
        EXPECT_EQ(s.LastError(), Json::array({6, k.text})) << k.what;
    }
    // Nothing was written or deleted outside.
    EXPECT_EQ(Names(outside_.Path()), std::vector<std::wstring>{L"victim.txt"});
    EXPECT_FALSE(Exists(root + L"up.txt"));
    EXPECT_TRUE(Names(sibling).empty());
    EXPECT_TRUE(Exists(root));

    // Inside, the same kinds of paths work, also when they wander before they arrive.
    EXPECT_TRUE(s.Put(L"sub/../in", L"a.txt", "i"));
    EXPECT_EQ(ReadAll(s.dir + L"in\\a.txt"), "i");
    EXPECT_TRUE(s.Put(L"", s.dir + L"in\\b.txt", "j"));
    EXPECT_EQ(s.Result("RemoveFile", {{"Path", U8(s.dir + L"in\\b.txt")}}), true);
    EXPECT_FALSE(Exists(s.dir + L"in\\b.txt"));

    // A session name that leads out of the scratch root confines nothing: nothing is written for it.
    const std::string escapedName = "escaped-session-" + std::to_string(GetCurrentProcessId());
    Session escaped = server_->Open("..\\" + escapedName);
    EXPECT_EQ(escaped.dir, above + FromUtf8(escapedName) + L"\\");
    EXPECT_FALSE(Exists(escaped.dir));
    EXPECT_FALSE(escaped.Put(L"", L"x.txt", "x"));
    EXPECT_EQ(escaped.LastError()[0], 6);
    EXPECT_FALSE(Exists(escaped.dir));
}

// Groups of a listing after its first element, as sets (the order is the directory's).
std::set<Json> Groups(const Json& list, std::size_t width) {
    std::set<Json> groups;
    for (std::size_t i = 1; i + width <= list.size(); i += width)
        groups.insert(
            Json(std::vector<Json>(list.begin() + std::ptrdiff_t(i), list.begin() + std::ptrdiff_t(i + width))));
    return groups;
}

TEST_F(FileMethods, ListingsLayoutsFiltersAndMissingDirectories) {
    Session s = Open();
    ASSERT_TRUE(s.Put(L"lst", L"a.txt", "abc"));
    ASSERT_TRUE(s.Put(L"lst", L"lib.so", "12345"));
    ASSERT_TRUE(s.Put(L"lst", L"LIB2.SO", "1"));
    ASSERT_TRUE(s.Put(L"lst", L"data.bin.__ZK4096", "0123456789"));
    ASSERT_TRUE(s.Put(L"lst/sub", L"x.so", "x"));
    const std::string dir = U8(s.dir + L"lst\\");
    const int fileAttr = s.Call("FileExists", {{"Path", "lst/a.txt"}}).result["Attr"];
    Reply subInfo = s.Call("ListFiles", {{"Dir", "lst"}, {"Attr", 16}, {"IncludesTimeStamp", true}});
    ASSERT_TRUE(subInfo.ok);
    // Directories only, still preceded by the directory itself: name, attributes, date, time, size.
    const Json sub = subInfo.result["Result"];
    ASSERT_EQ(sub.size(), 6u) << sub;
    EXPECT_EQ(sub[0], dir);
    EXPECT_EQ(sub[1], "sub");
    EXPECT_NE(sub[2].get<int>() & 16, 0);
    const Json subGroup = Json::array({"sub", sub[2], sub[3], sub[4], sub[5]});

    auto files = [&](bool stamps) {
        auto g = [&](const char* name, int size) {
            return stamps ? Json::array({name, fileAttr, kDate, kTime, size}) : Json::array({name, fileAttr});
        };
        return std::set<Json>{g("a.txt", 3), g("lib.so", 5), g("LIB2.SO", 1), g("data.bin", 4096)};
    };
    // Attr 0: files only, placeholders under their base name and encoded size.
    Json plain = s.Result("ListFiles", {{"Dir", "lst"}, {"Attr", 0}, {"IncludesTimeStamp", false}});
    ASSERT_EQ(plain.size(), 9u) << plain;
    EXPECT_EQ(plain[0], dir);
    EXPECT_EQ(Groups(plain, 2), files(false));
    Json both = s.Result("ListFiles", {{"Dir", "lst"}, {"Attr", 16}, {"IncludesTimeStamp", true}});
    Json all = s.Result("ListFiles", {{"Dir", "/lst"}, {"Attr", 16 | 32}, {"IncludesTimeStamp", true}});
    ASSERT_EQ(all.size(), 26u) << all;
    auto expected = files(true);
    expected.insert(subGroup);
    EXPECT_EQ(Groups(all, 5), expected);
    EXPECT_EQ(both, sub);

    // ListFilesEx: six values per entry, placeholders as they are, the mask for files only and in any case.
    Json ex = s.Result("ListFilesEx", {{"Dir", "lst"}, {"Attr", 16}, {"FilterList", Json::array({"*.so"})}});
    EXPECT_EQ(ex.size(), 7u) << ex;  // Attr 16: directories only
    ex = s.Result("ListFilesEx", {{"Dir", "lst"}, {"Attr", 48}, {"FilterList", Json::array({"*.so"})}});
    ASSERT_FALSE(ex.empty());
    EXPECT_EQ(ex[0], dir);
    auto six = [&](const Json& g) {
        Json out = g;
        out.push_back("f");
        return out;
    };
    EXPECT_EQ(Groups(ex, 6), (std::set<Json>{six(subGroup), six({"lib.so", fileAttr, kDate, kTime, 5}),
                                             six({"LIB2.SO", fileAttr, kDate, kTime, 1})}));
    ex = s.Result("ListFilesEx", {{"Dir", "lst"}, {"Attr", 0}, {"FilterList", Json::array({"data.*"})}});
    EXPECT_EQ(ex, Json::array({dir, "data.bin.__ZK4096", fileAttr, kDate, kTime, 10, "f"}));
    ex = s.Result("ListFilesEx", {{"Dir", "lst"}, {"Attr", 0}, {"FilterList", nullptr}});
    EXPECT_EQ(ex.size(), 1u + 4 * 6);

    // A missing directory: an empty array for ListFiles and no error; no array and 5 for ListFilesEx.
    Reply missingEx = s.Call("ListFilesEx", {{"Dir", "lst/none"}, {"Attr", 0}, {"FilterList", nullptr}});
    EXPECT_TRUE(missingEx.ok && missingEx.result["Result"].is_null());
    const Json five = Json::array({5, "Directory does not exist: " + dir + "none\\"});
    EXPECT_EQ(s.LastError(), five);
    EXPECT_EQ(s.Result("ListFiles", {{"Dir", "lst/none"}, {"Attr", 16}, {"IncludesTimeStamp", true}}), Json::array());
    EXPECT_EQ(s.LastError(), five);
    // An empty directory without "." and ".." asked for has nothing either.
    ASSERT_TRUE(s.Put(L"empty", L"gone.txt", "g"));
    ASSERT_EQ(s.Result("RemoveFile", {{"Path", "empty/gone.txt"}}), true);
    EXPECT_EQ(s.Result("ListFiles", {{"Dir", "empty"}, {"Attr", 0}, {"IncludesTimeStamp", false}}), Json::array());
    EXPECT_EQ(s.Result("ListFilesEx", {{"Dir", "empty"}, {"Attr", 0}, {"FilterList", nullptr}}), Json::array());
}

// Holds a file open without letting others delete it.
struct Locked {
    HANDLE h;
    explicit Locked(const std::wstring& path)
        : h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~Locked() { CloseHandle(h); }
};

TEST_F(FileMethods, RemovingFilesTreesAndEmptyParents) {
    Session s = Open();
    for (const wchar_t* f : {L"lib/a.so", L"lib/b.txt", L"lib/deep/c.so", L"x/y/z/only.txt", L"top.txt"}) {
        std::wstring path = f;
        auto slash = path.rfind(L'/');
        ASSERT_TRUE(s.Put(path.substr(0, slash == std::wstring::npos ? 0 : slash),
                          path.substr(slash == std::wstring::npos ? 0 : slash + 1), "f"));
    }
    // Files matching the mask, directly in lib: the rest and lib stay.
    EXPECT_EQ(
        s.Result("RemoveFiles", {{"Dir", "lib"}, {"IncludeSubDir", false}, {"FilterList", Json::array({"*.SO"})}}),
        true);
    EXPECT_EQ(Names(s.dir + L"lib\\"), (std::vector<std::wstring>{L"b.txt", L"deep"}));
    // The whole of lib: the files, the subdirectory, lib itself; the session directory stays.
    EXPECT_EQ(s.Result("RemoveFiles", {{"Dir", "lib"}, {"IncludeSubDir", true}, {"FilterList", nullptr}}), true);
    EXPECT_FALSE(Exists(s.dir + L"lib"));
    // The emptied parents go up to, not including, the session directory.
    EXPECT_EQ(s.Result("RemoveFiles", {{"Dir", "x/y/z"}, {"IncludeSubDir", false}, {"FilterList", nullptr}}), true);
    EXPECT_FALSE(Exists(s.dir + L"x"));
    EXPECT_EQ(s.Result("RemoveFiles", {{"Dir", ""}, {"IncludeSubDir", true}, {"FilterList", nullptr}}), true);
    EXPECT_TRUE(Exists(s.dir));
    EXPECT_TRUE(Names(s.dir).empty());

    // The listener is asked about each entry and told of each deletion: 2 leaves an entry alone.
    for (const wchar_t* name : {L"keep.txt", L"gone.txt"}) ASSERT_TRUE(s.Put(L"cb", name, "c"));
    ASSERT_TRUE(s.Put(L"cb/inner", L"i.txt", "c"));
    const std::string cb = U8(s.dir + L"cb\\");
    std::vector<Json> messages;
    Reply r = s.Call(
        "RemoveFilesEx",
        {{"Dir", "cb"}, {"IncludeSubDir", true}, {"FilterList", nullptr}, {"ListenerCallback", {{"callback", "l"}}}},
        [&](const std::string&, const Json& value) -> std::optional<Json> {
            messages.push_back(value);
            return Json(value[0] == true && value[2] == "keep.txt" ? "2" : "1");
        });
    EXPECT_EQ(r.result["Result"], true);
    EXPECT_EQ(Names(s.dir + L"cb\\"), std::vector<std::wstring>{L"keep.txt"});
    std::set<Json> got(messages.begin(), messages.end());
    std::set<Json> expected = {
        {true, cb, "keep.txt", false}, {true, cb, "gone.txt", false},          {false, cb, "gone.txt"},
        {true, cb, "inner", true},     {true, cb + "inner\\", "i.txt", false}, {false, cb + "inner\\", "i.txt"},
        {false, cb + "inner", ""},
    };
    EXPECT_EQ(got, expected);

    // Single files: a missing one is no failure, one that cannot be deleted is.
    EXPECT_EQ(s.Result("RemoveFile", {{"Path", "cb/none.txt"}}), true);
    std::vector<Json> told;
    Reply one = s.Call("RemoveFileEx", {{"Path", "cb/keep.txt"}, {"ListenerCallback", {{"callback", "l"}}}},
                       [&](const std::string&, const Json& value) -> std::optional<Json> {
                           told.push_back(value);
                           return std::nullopt;
                       });
    EXPECT_EQ(one.result["Result"], true);
    EXPECT_EQ(told, std::vector<Json>{Json::array({false, cb, "keep.txt"})});
    ASSERT_TRUE(s.Put(L"cb", L"held.txt", "h"));
    {
        Locked held(s.dir + L"cb\\held.txt");
        EXPECT_EQ(s.Result("RemoveFile", {{"Path", "cb/held.txt"}}), false);
        EXPECT_EQ(s.LastError(), Json::array({9, "Unable to delete file: " + cb + "held.txt"}));
    }
    EXPECT_TRUE(Exists(s.dir + L"cb\\held.txt"));
}

TEST_F(FileMethods, CleanDirKeepsExactlyTheListedFiles) {
    Session s = Open();
    for (const wchar_t* f : {L"a/b.txt", L"a/c.txt", L"d/e.txt", L"d/f/g.txt", L"h.txt"})
        ASSERT_TRUE(s.Put(L"top", f, "x"));
    const std::string top = U8(s.dir + L"top\\");
    std::vector<Json> messages;
    Reply r = s.Call("CleanDirEx",
                     {{"Dir", "top"},
                      {"Stream", StreamOf("top/a/b.txt\r\nd\\e.txt\r\nnot/there.txt\r\n")},
                      {"ListenerCallback", {{"callback", "l"}}}},
                     [&](const std::string&, const Json& value) -> std::optional<Json> {
                         messages.push_back(value);
                         return Json(1);
                     });
    EXPECT_EQ(r.result["Result"], true) << s.LastError();
    EXPECT_EQ(Names(s.dir + L"top\\"), (std::vector<std::wstring>{L"a", L"d"}));
    EXPECT_EQ(Names(s.dir + L"top\\a\\"), std::vector<std::wstring>{L"b.txt"});
    EXPECT_EQ(Names(s.dir + L"top\\d\\"), std::vector<std::wstring>{L"e.txt"});
    std::set<Json> got(messages.begin(), messages.end());
    EXPECT_EQ(got, (std::set<Json>{{false, top + "a\\", "c.txt"},
                                   {false, top + "d\\f\\", "g.txt"},
                                   {false, top + "d\\f", ""},
                                   {false, top, "h.txt"}}));

    // Nothing to keep: the directory goes with its contents; a missing directory is no failure.
    EXPECT_EQ(s.Result("CleanDir", {{"Dir", "top"}, {"Stream", StreamOf("")}}), true);
    EXPECT_FALSE(Exists(s.dir + L"top"));
    EXPECT_EQ(s.Result("CleanDir", {{"Dir", "top"}, {"Stream", nullptr}}), true);
    // The session directory itself stays.
    ASSERT_TRUE(s.Put(L"", L"loose.txt", "l"));
    EXPECT_EQ(s.Result("CleanDir", {{"Dir", ""}, {"Stream", nullptr}}), true);
    EXPECT_TRUE(Exists(s.dir));
    EXPECT_TRUE(Names(s.dir).empty());

    // A file that cannot be deleted ends the cleaning with 17 and its full path.
    ASSERT_TRUE(s.Put(L"held", L"h.txt", "h"));
    Locked held(s.dir + L"held\\h.txt");
    EXPECT_EQ(s.Result("CleanDir", {{"Dir", "held"}, {"Stream", nullptr}}), false);
    EXPECT_EQ(s.LastError(), Json::array({17, "Unable to delete file: " + U8(s.dir) + "held\\h.txt"}));
}

TEST_F(FileMethods, PathExpansionAndSymbolicLinks) {
    Session s = Open();
    const std::string dir = U8(s.dir);
    struct Case {
        const char* path;
        std::string expanded;
    } cases[] = {
        {"rel/x.txt", dir + "rel\\x.txt"},
        {"\\lead\\x.txt", dir + "lead\\x.txt"},
        {"a/./b/../c", dir + "a\\c"},
        {"D:\\lib", "D:\\lib"},
        {"$(TARNSERVER)\\tools", U8(testing::TestProgramDir()) + "tools"},
        {"", ""},
    };
    for (auto& k : cases) {
        Reply r = s.Call("ExpandPath", {{"Path", k.path}});
        EXPECT_EQ(r.result, Json({{"Result", true}, {"NewPath", k.expanded}})) << k.path;
    }
    // Lists in either style: POSIX separators become ";", drive colons stay, quoted items stay whole.
    Reply all = s.Call("ExpandAllPaths", {{"Paths", "/usr/lib:D:\\lib"}});
    EXPECT_EQ(all.result, Json({{"Result", true}, {"NewPaths", dir + "usr\\lib;D:\\lib"}}));
    all = s.Call("ExpandAllPaths", {{"Paths", ";;a;\"b;c\";$(TARNSERVER)"}});
    std::string install = U8(testing::TestProgramDir());
    install.pop_back();
    EXPECT_EQ(all.result["NewPaths"], dir + "a;" + dir + "b;c;" + install);

    // Symbolic links are not supported here: no information, the path itself as target.
    ASSERT_TRUE(s.Put(L"", L"real.txt", "r"));
    EXPECT_TRUE(s.Call("SetSupportSymLink", {{"SupportSymLink", true}}).ok);
    EXPECT_TRUE(s.Result("GetSymLinkInfo", {{"Path", "real.txt"}}).is_null());
    EXPECT_EQ(s.Call("GetSymLinkTargetPath", {{"Path", "real.txt"}}).result,
              Json({{"Result", true}, {"TargetPath", "real.txt"}}));
    EXPECT_EQ(s.Call("GetSymLinkTargetPath", {{"Path", "none.txt"}}).result,
              Json({{"Result", false}, {"TargetPath", "none.txt"}}));
    EXPECT_EQ(s.Result("CreateSymLink", {{"Path", "none.txt"}, {"LinkPath", "link.txt"}}), false);
    EXPECT_EQ(s.LastError(), Json::array({4, "File does not exist: " + dir + "none.txt"}));
}

TEST_F(FileMethods, RemoveFilesExAnswerThreeEndsTheLevel) {
    Session s = Open();
    for (const wchar_t* name : {L"1.txt", L"2.txt", L"3.txt"}) ASSERT_TRUE(s.Put(L"lvl", name, "x"));
    int questions = 0;
    Reply r = s.Call(
        "RemoveFilesEx",
        {{"Dir", "lvl"}, {"IncludeSubDir", false}, {"FilterList", nullptr}, {"ListenerCallback", {{"callback", "l"}}}},
        [&](const std::string&, const Json& value) -> std::optional<Json> {
            if (value[0] == true) return Json(++questions == 1 ? 1 : 3);
            return Json(1);
        });
    EXPECT_EQ(r.result["Result"], true);
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(Names(s.dir + L"lvl\\").size(), 2u);  // one deleted, then the level ended
}

TEST_F(FileMethods, PutFileFlagsThreeAndFiveRunThePutFileAndDeleteIt) {
    Session s = Open();
    const std::string program = ReadAll(testing::TestProgramDir() + L"tarn_test_recorder.exe");
    ASSERT_FALSE(program.empty());
    EXPECT_TRUE(s.Put(L"run", L"ok.exe", program, 3)) << s.LastError();
    EXPECT_TRUE(Exists(s.dir + L"run\\ok.exe.rec"));  // it ran, and was waited for
    EXPECT_FALSE(Exists(s.dir + L"run\\ok.exe"));
    // A run that fails is the put's failure; the file goes all the same.
    EXPECT_FALSE(s.Put(L"run", L"fail.exe", program, 5));
    EXPECT_EQ(s.LastError()[0], 8);
    EXPECT_FALSE(Exists(s.dir + L"run\\fail.exe"));
}

TEST(FileMethodsUnrestricted, AbsolutePathsOutsideTheSessionDirectory) {
    ServerFixture server(false);
    ASSERT_TRUE(server.Started());
    TempDir elsewhere;
    Session s = server.Open("free");
    const std::wstring target = elsewhere.Path() + L"abs.txt";
    EXPECT_TRUE(s.Put(L"", target, "outside")) << s.LastError();
    EXPECT_EQ(ReadAll(target), "outside");
    EXPECT_EQ(s.Result("RemoveFile", {{"Path", U8(target)}}), true);
    EXPECT_FALSE(Exists(target));
}

}  // namespace
}  // namespace tarn
