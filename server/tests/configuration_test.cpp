#include <windows.h>

#include <gtest/gtest.h>

#include "errors.h"
#include "memory_console.h"
#include "password_digest.h"
#include "server_configuration.h"

namespace tarn {
namespace {

using testing::MemoryConsole;
using testing::TempDir;

// A configuration for a program file tarnserver.exe in a temporary folder, so the default
// configuration file and the pass file land there.
struct Fixture {
    TempDir dir;
    std::wstring program = dir.Path() + L"tarnserver.exe";
    std::unique_ptr<TServerConfiguration> config = std::make_unique<TServerConfiguration>(program);

    std::wstring Run(std::vector<std::wstring> args, std::deque<std::wstring> input = {}, int* exitCode = nullptr) {
        MemoryConsole console(std::move(input));
        try {
            config->Init(args);
        } catch (const TProgramExit& e) {
            if (exitCode) *exitCode = e.code;
        }
        return console.Output();
    }
};

std::wstring Digest2(const std::wstring& text) {
    return PasswordDigestWith(PasswordDigestWith(text, kDefaultDigestKey, kDefaultDigestSuffix), kDefaultDigestKey,
                              kDefaultDigestSuffix);
}

TEST(Configuration, DefaultsWithoutArgumentsOrFilePromptForThePassword) {
    Fixture f;
    std::wstring out = f.Run({}, {L"pw"});
    EXPECT_EQ(out, L"Connection Profile password <press Enter for no password>: \r\n\r\n");
    EXPECT_EQ(f.config->Port(), 64211);
    EXPECT_EQ(f.config->ScratchDir(), f.dir.Path() + L"scratch-dir\\");
    EXPECT_EQ(f.config->InstallDir(), f.dir.Path());
    EXPECT_EQ(f.config->DebugAgent32(), f.dir.Path() + L"rellisten.exe");
    EXPECT_EQ(f.config->DebugPort(), 64447);
    EXPECT_TRUE(f.config->IsRestricted());
    EXPECT_FALSE(f.config->IsVerbose());
    EXPECT_EQ(*f.config->LibExtensions(), std::vector<std::wstring>{L"dll"});
    EXPECT_EQ(f.config->Password(), Digest2(L"pw"));
    EXPECT_EQ(f.config->PassKey(), PasswordDigestWith(L"pw", kDefaultDigestKey, kDefaultDigestSuffix));
}

// Under wine a started program's input is a pipe, never a console, so the echo switch is checked
// through the console interface that the real console implements with its input mode.
TEST(Configuration, PromptSwitchesEchoOffAndEmptyAnswerWarns) {
    Fixture f;
    MemoryConsole console({L""});
    f.config->Init({});
    EXPECT_TRUE(console.EchoWasOff());
    EXPECT_EQ(f.config->Password(), Digest2(L""));
    EXPECT_NE(console.Output().find(L"Warning: the password is empty"), std::wstring::npos);
}

TEST(Configuration, CommandLineOverridesFileAndFirstValueWins) {
    Fixture f;
    f.dir.Write(L"tarnserver.config", "port=6000\r\nscratchdir=C:/from/file\r\ndebugport=7\r\n");
    std::wstring out = f.Run({L"-port=abc", L"-port=5000", L"-port=7000", L"-password=pw"});
    EXPECT_EQ(out, L"Invalid port: abc, ignored\r\n");
    EXPECT_EQ(f.config->Port(), 5000);
    EXPECT_EQ(f.config->ScratchDir(), L"C:\\from\\file\\");
    EXPECT_EQ(f.config->DebugPort(), 7);
}

TEST(Configuration, PortValidation) {
    struct Case {
        std::wstring arg;
        int port, debugPort;
        std::wstring output;
    } cases[] = {
        {L"-port=0", 64211, 64447, L"Invalid port: 0, ignored\r\n"},
        {L"-port=-5", 64211, 64447, L"Invalid port: -5, ignored\r\n"},
        {L"-port=99999999999", 64211, 64447, L"Invalid port: 99999999999, ignored\r\n"},
        {L"-debugport=0", 64211, 0, L""},
        {L"-debugport=-1", 64211, 64447, L"Invalid port: -1, ignored\r\n"},
        {L"-debugport=x1", 64211, 64447, L"Invalid port: x1, ignored\r\n"},
    };
    for (auto& c : cases) {
        Fixture f;
        EXPECT_EQ(f.Run({c.arg, L"-password=x"}), c.output) << c.arg;
        EXPECT_EQ(f.config->Port(), c.port) << c.arg;
        EXPECT_EQ(f.config->DebugPort(), c.debugPort) << c.arg;
    }
}

TEST(Configuration, FileKeysAreTrimmedAndCaseInsensitive) {
    Fixture f;
    f.dir.Write(L"tarnserver.config",
                "no equals sign here\n  Port = 6000 \nUNRESTRICTED=false\nverbose=1\nPassword = pw\nunknown=1\n");
    EXPECT_EQ(f.Run({}), L"");
    EXPECT_EQ(f.config->Port(), 6000);
    EXPECT_FALSE(f.config->IsRestricted());
    EXPECT_FALSE(f.config->IsVerbose());  // there is no verbose key
    EXPECT_EQ(f.config->Password(), Digest2(L"pw"));
}

TEST(Configuration, FileEncodings) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"utf8 bom", "\xEF\xBB\xBFport=6001\r\n"},
        {"utf16le bom", std::string("\xFF\xFEp\0o\0r\0t\0=\0\x36\0\x30\0\x30\0\x31\0", 20)},
        {"utf16be bom", std::string("\xFE\xFF\0p\0o\0r\0t\0=\0\x36\0\x30\0\x30\0\x31", 20)},
        {"ansi, CR only", "x=1\rport=6001\r"},
    };
    for (auto& c : cases) {
        Fixture f;
        f.dir.Write(L"tarnserver.config", c.bytes);
        f.Run({L"-password=x"});
        EXPECT_EQ(f.config->Port(), 6001) << c.name;
    }
}

TEST(Configuration, ConfigArgumentChoosesTheFileAndAMissingOneFallsBackToTheDefault) {
    Fixture f;
    f.dir.Write(L"tarnserver.config", "port=6000\n");
    std::wstring other = f.dir.Write(L"other.cfg", "port=6500\n");
    f.Run({L"-config=" + other, L"-password=x"});
    EXPECT_EQ(f.config->Port(), 6500);

    Fixture g;
    g.dir.Write(L"tarnserver.config", "port=6000\n");
    std::wstring missing = g.dir.Path() + L"missing.cfg";
    std::wstring chosen = g.dir.Write(L"chosen.cfg", "port=6500\n");
    std::wstring out = g.Run({L"-config=" + chosen, L"-config=" + missing, L"-password=x"});
    EXPECT_EQ(out, L"File does not exist: " + missing + L", ignored\r\n");
    EXPECT_EQ(g.config->Port(), 6000);
}

TEST(Configuration, InvalidOptionsEndTheProgramWithCode1) {
    for (std::wstring arg : {L"-port", L"-verbose=1", L"-Port=5", L"port=5", L"-unrestricted=yes", L"x"}) {
        Fixture f;
        int code = -1;
        std::wstring out = f.Run({L"-password=x", arg}, {}, &code);
        EXPECT_EQ(code, 1) << arg;
        EXPECT_EQ(out, L"Invalid option: " + arg + L"; use tarnserver -help for Help\r\n") << arg;
    }
}

TEST(Configuration, FlagsAndHelp) {
    Fixture f;
    f.Run({L"-verbose", L"-unrestricted", L"-password=x"});
    EXPECT_TRUE(f.config->IsVerbose());
    EXPECT_FALSE(f.config->IsRestricted());

    Fixture g;
    int code = -1;
    std::wstring out = g.Run({L"-help", L"-bogus"}, {}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out.substr(0, 30), L"Usage: tarnserver [options>]\r\n");
}

TEST(Configuration, LibraryExtensions) {
    struct Case {
        std::wstring value;
        std::vector<std::wstring> list;
    } cases[] = {
        {L"so,dylib", {L"dll", L"so", L"dylib"}}, {L",so", {L"dll", L"so"}},
        {L"so dylib", {L"dll", L"so", L"dylib"}}, {L"\"a b\",c", {L"dll", L"a b", L"c"}},
        {L"so,", {L"dll", L"so", L""}},
    };
    for (auto& c : cases) {
        Fixture f;
        f.Run({L"-libextension=" + c.value, L"-libextension=ignored", L"-password=x"});
        EXPECT_EQ(*f.config->LibExtensions(), c.list) << c.value;
    }
}

TEST(Configuration, ScratchDirAndArchiverAreExpanded) {
    Fixture f;
    f.Run({L"-scratchdir=D:/work/scratch", L"-tarcommand=C:\\bin\\..\\tools\\tar.exe", L"-password=x"});
    EXPECT_EQ(f.config->ScratchDir(), L"D:\\work\\scratch\\");
    EXPECT_EQ(f.config->TarCommand(), L"C:\\tools\\tar.exe");
}

TEST(Configuration, EmptyPasswordArgumentSetsAPasswordWithAWarning) {
    Fixture f;
    std::wstring out = f.Run({L"-password="});
    EXPECT_EQ(out, L"Warning: the password is empty, the server accepts connections without a password\r\n");
    EXPECT_EQ(f.config->Password(), Digest2(L""));
}

TEST(Configuration, PassFileRoundTrip) {
    Fixture f;
    f.Run({L"-password=pw"});
    MemoryConsole console;
    ASSERT_TRUE(f.config->GeneratePassFile());
    std::wstring file = f.dir.Path() + L"tarnserver.passfile";
    EXPECT_EQ(f.config->PassFile(), file);
    std::string content = testing::ReadAll(file);
    EXPECT_EQ(content.size(), 32u);
    EXPECT_EQ(content.find_first_not_of("0123456789ABCDEF"), std::string::npos);

    // A second call writes nothing.
    f.dir.Write(L"tarnserver.passfile", "changed");
    EXPECT_TRUE(f.config->GeneratePassFile());
    EXPECT_EQ(testing::ReadAll(file), "changed");
    f.dir.Write(L"tarnserver.passfile", content);

    Fixture g;
    EXPECT_EQ(g.Run({L"-passfile=" + file}), L"");  // no prompt
    EXPECT_EQ(g.config->Password(), f.config->Password());
    EXPECT_EQ(g.config->PassFile(), file);
    // The pass file decides; a later password is ignored.
    Fixture h;
    h.Run({L"-passfile=" + file, L"-password=other"});
    EXPECT_EQ(h.config->Password(), Digest2(L"pw"));
}

TEST(Configuration, PassFileErrors) {
    Fixture f;
    std::wstring out = f.Run({L"-passfile=nofile.passfile", L"-password=pw"});
    EXPECT_EQ(out, L"File does not exist: nofile.passfile, ignored\r\n");
    EXPECT_EQ(f.config->Password(), Digest2(L"pw"));
    EXPECT_TRUE(f.config->PassFile().empty());

    // A trailing line break is part of the key.
    Fixture g;
    std::wstring file = g.dir.Write(L"k.passfile", "ABC\r\n");
    g.Run({L"-passfile=" + file});
    EXPECT_EQ(g.config->PassKey(), L"ABC\r\n");
}

TEST(Configuration, GeneratePassFileFallsBackToScratchDirThenReports) {
    Fixture f;
    testing::TempDir scratch;
    // The install directory's pass file name is taken by a directory, so it cannot be created there.
    CreateDirectoryW((f.dir.Path() + L"tarnserver.passfile").c_str(), nullptr);
    f.Run({L"-password=pw", L"-scratchdir=" + scratch.Path()});
    MemoryConsole console;
    ASSERT_TRUE(f.config->GeneratePassFile());
    EXPECT_EQ(f.config->PassFile(), scratch.Path() + L"tarnserver.passfile");

    Fixture g;
    CreateDirectoryW((g.dir.Path() + L"tarnserver.passfile").c_str(), nullptr);
    g.Run({L"-password=pw", L"-scratchdir=" + g.dir.Path() + L"missing"});
    MemoryConsole console2;
    EXPECT_FALSE(g.config->GeneratePassFile());
    EXPECT_EQ(console2.Output().rfind(L"Cannot create " + g.dir.Path() + L"missing\\tarnserver.passfile, ", 0), 0u);
    EXPECT_TRUE(g.config->PassFile().empty());
}

TEST(Configuration, DigestKeyAndSuffixAreSiteSettings) {
    Fixture f;
    f.dir.Write(L"tarnserver.config", "digestkey=0123456789abcdef0123456789abcdef\ndigestsuffix=S\n");
    f.Run({L"-password=pw"});
    std::wstring key = PasswordDigestWith(L"pw", L"0123456789abcdef", L"S");
    EXPECT_EQ(f.config->PassKey(), key);
    EXPECT_EQ(f.config->Password(), PasswordDigestWith(key, L"0123456789abcdef", L"S"));
    EXPECT_EQ(f.config->Challenge(), TServerConfiguration::DefaultChallenge);
}

TEST(Configuration, ChallengeConstantIsASiteSetting) {
    Fixture f;
    f.dir.Write(L"tarnserver.config", "challenge = site challenge text \nchallenge=second\n");
    f.Run({L"-password=pw"});
    EXPECT_EQ(f.config->Challenge(), L"site challenge text");
    EXPECT_EQ(std::wstring(TServerConfiguration::DefaultChallenge).size(), 32u);
}

}  // namespace
}  // namespace tarn
