// The server shell end to end: a root kernel library whose session does nothing, loaded as a
// COM client loads it, and its registration in the registry.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "DbkGuid.h"
#include "DbkInterfaces.h"
#include "DbkRootClasses.h"
#include "RegistryTree.h"

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
using NoArgFn = HRESULT(STDAPICALLTYPE*)();

// Paths are relative to HKEY_CLASSES_ROOT.
const wchar_t* const kRootKey = L"CLSID\\{6B228DF3-1165-4A36-B1D0-65C7938E52E0}";
const wchar_t* const kTestingKey = L"CLSID\\{EBC8407E-0BC0-4DDE-ADD6-4151F06EFCD9}";
// The double space is part of the expected text: it is compared exactly, both in the registry tree
// and in the output of reg.exe.
const wchar_t* const kRootDescription = L"Tovrandel debugger kernel  session (root) interface";
const wchar_t* const kTestingDescription = L"Tovrandel debugger kernel : for testing only - not for IDE";

// Expects the kernel library beside the test program. For C:\t\a.exe the last separator is at
// index 4, so five characters, C:\t\, are kept. Without a separator npos + 1 wraps to 0 and the
// bare library name is left.
std::wstring kernelPath() {
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe, n);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"dbknullkernel.dll";
}

// The kernel library with its four entry points.
struct Kernel {
    // All members start null, so after a failed load or a missing export complete() returns false
    // and the test stops before calling through a null pointer.
    HMODULE module = nullptr;
    GetClassObjectFn getClassObject = nullptr;
    NoArgFn canUnloadNow = nullptr;
    NoArgFn registerServer = nullptr;
    NoArgFn unregisterServer = nullptr;

    Kernel() {
        module = LoadLibraryW(kernelPath().c_str());
        if (!module) return;
        // The detour through void* keeps the compiler from warning about a cast between unlike
        // function pointer types.
        getClassObject =
            reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
        canUnloadNow = reinterpret_cast<NoArgFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
        registerServer =
            reinterpret_cast<NoArgFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
        unregisterServer =
            reinterpret_cast<NoArgFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllUnregisterServer")));
    }
    // Interfaces obtained from the library must be released before this runs, since their code
    // goes away with the module.
    ~Kernel() {
        // Unloading drops the library's cached settings, as a new process would find them.
        if (module) FreeLibrary(module);
    }
    bool complete() const { return module && getClassObject && canUnloadNow && registerServer && unregisterServer; }
    // The full path of the module as loaded, which is what registration is expected to write under
    // InprocServer32.
    std::wstring path() const {
        wchar_t buf[MAX_PATH];
        DWORD n = GetModuleFileNameW(module, buf, MAX_PATH);
        return std::wstring(buf, n);
    }
};

// The output of the system's "reg query <key> /s", as a user would check the registration.
std::string regQuery(const std::wstring& key) {
    // The TRUE makes both pipe handles inheritable; the child needs the write end.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return "";
    // The read end stays with this process, so the child does not inherit it.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // With this flag the child takes all three standard handles from si, so input has to be filled
    // in as well.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    std::wstring cmd = L"reg.exe query \"HKCR\\" + key + L"\" /s";
    std::string out;
    // CreateProcessW may write into the command line, hence the modifiable buffer of cmd rather
    // than a literal.
    if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        // Our copy of the write end has to go before the read loop. While it is open, ReadFile
        // would wait for more data even after the child has ended.
        CloseHandle(writeEnd);
        // Marks the handle as closed, so the cleanup below closes it only when the process could
        // not be started.
        writeEnd = nullptr;
        char buf[4096];
        DWORD n = 0;
        while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
        // Waiting comes after the pipe is drained; the other way round, a child blocked on a full
        // pipe would never end.
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    if (writeEnd) CloseHandle(writeEnd);
    CloseHandle(readEnd);
    // Carriage returns are dropped so that expected texts can be written with plain \n.
    std::string clean;
    for (char c : out)
        if (c != '\r') clean += c;
    return clean;
}

class ComServer : public ::testing::Test {
protected:
    // A null value deletes the variable, so each test starts without the setting even if the
    // surrounding environment defines it.
    void SetUp() override { SetEnvironmentVariableW(L"VESSIK_REGCOMPAT", nullptr); }
    // Cleans up after failed tests too. With the setting on, unregistering covers the testing
    // class as well as the root class. A newly loaded Kernel is needed because the setting is read
    // once per load, and it is unloaded before the variable is cleared.
    void TearDown() override {
        SetEnvironmentVariableW(L"VESSIK_REGCOMPAT", L"1");
        {
            Kernel k;
            if (k.complete()) k.unregisterServer();
        }
        SetEnvironmentVariableW(L"VESSIK_REGCOMPAT", nullptr);
    }
};

TEST_F(ComServer, ClassObjectAndFactoryThroughTheExports) {
    Kernel k;
    ASSERT_TRUE(k.complete());
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(k.getClassObject(CLSID_DbkRootSession, IID_IDbkSession, &out), E_NOINTERFACE);
    const CLSID unknownClass = dbkGuid("94A98E04-4C2B-4935-91A3-7DA7787DAD62");
    EXPECT_EQ(k.getClassObject(unknownClass, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(k.getClassObject(CLSID_DbkTestingSession, IID_IClassFactory, &out), S_OK);
    static_cast<IClassFactory*>(out)->Release();
    ASSERT_EQ(k.getClassObject(CLSID_DbkRootSession, IID_IClassFactory, &out), S_OK);
    IClassFactory* factory = static_cast<IClassFactory*>(out);
    // A factory held by the client does not by itself keep the library loaded; a session or a
    // server lock does, as the steps below show.
    EXPECT_EQ(k.canUnloadNow(), S_OK);

    // Any outer object will do: the factory's own unknown.
    void* session = reinterpret_cast<void*>(1);
    // The interface asked for is not IUnknown, so aggregation is refused, the preset pointer is
    // cleared, and no session is left to hold the library.
    EXPECT_EQ(factory->CreateInstance(factory, IID_IDbkSession, &session), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(k.canUnloadNow(), S_OK);

    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDbkSession, &session), S_OK);
    IDbkSession* s = static_cast<IDbkSession*>(session);
    EXPECT_EQ(k.canUnloadNow(), S_FALSE);
    EXPECT_EQ(s->AddRef(), 2u);  // the client holds the only reference
    EXPECT_EQ(s->Release(), 1u);
    int64_t fd = 0;
    EXPECT_EQ(s->start(nullptr, DbkEventSync_POLL, &fd), S_OK);
    EXPECT_EQ(s->processEvents(), S_OK);
    void* proc = reinterpret_cast<void*>(1);
    EXPECT_EQ(s->QueryInterface(IID_IDbkProc, &proc), E_NOINTERFACE);
    EXPECT_EQ(proc, nullptr);
    // The count reaches 0 here, so s must not be used again; the library is free to unload at
    // once.
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(k.canUnloadNow(), S_OK);

    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(k.canUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(k.canUnloadNow(), S_OK);
    factory->Release();
}

// Maps each key path to its default value. The tests compare whole trees, so an unexpected extra
// key fails as surely as a missing one.
Tree expectedRootEntries(const std::wstring& dll) {
    return {
        {kRootKey, kRootDescription},
        {std::wstring(kRootKey) + L"\\InprocServer32", dll},
        {std::wstring(kRootKey) + L"\\ProgID", L"Tovrandel.Dbk.1"},
        {std::wstring(kRootKey) + L"\\VersionIndependentProgID", L"Tovrandel.Dbk"},
    };
}

TEST_F(ComServer, RegistrationWritesTheRootClassOnly) {
    Kernel k;
    ASSERT_TRUE(k.complete());
    // The first call removes whatever an earlier run may have left; the second then runs with
    // nothing registered and must succeed too.
    ASSERT_EQ(k.unregisterServer(), S_OK);  // also fine when nothing is registered
    ASSERT_EQ(k.unregisterServer(), S_OK);
    ASSERT_EQ(k.registerServer(), S_OK);

    const std::wstring root = L"{6B228DF3-1165-4A36-B1D0-65C7938E52E0}";
    EXPECT_EQ(tree(kRootKey), expectedRootEntries(k.path()));
    EXPECT_EQ(tree(L"Tovrandel.Dbk.1"),
              (Tree{{L"Tovrandel.Dbk.1", kRootDescription}, {L"Tovrandel.Dbk.1\\CLSID", root}}));
    EXPECT_EQ(tree(L"Tovrandel.Dbk"), (Tree{{L"Tovrandel.Dbk", kRootDescription},
                                            {L"Tovrandel.Dbk\\CLSID", root},
                                            {L"Tovrandel.Dbk\\CurVer", L"Tovrandel.Dbk.1"}}));
    // Without the setting the testing class is skipped, although the library does serve it through
    // DllGetClassObject.
    EXPECT_TRUE(tree(kTestingKey).empty());
    EXPECT_EQ(regQuery(L"Tovrandel.Dbk"),
              "\n"
              "HKEY_CLASSES_ROOT\\Tovrandel.Dbk\n"
              "    (Default)    REG_SZ    Tovrandel debugger kernel  session (root) interface\n"
              "\n"
              "HKEY_CLASSES_ROOT\\Tovrandel.Dbk\\CLSID\n"
              "    (Default)    REG_SZ    {6B228DF3-1165-4A36-B1D0-65C7938E52E0}\n"
              "\n"
              "HKEY_CLASSES_ROOT\\Tovrandel.Dbk\\CurVer\n"
              "    (Default)    REG_SZ    Tovrandel.Dbk.1\n"
              "\n");

    ASSERT_EQ(k.unregisterServer(), S_OK);
    EXPECT_TRUE(tree(kRootKey).empty());
    EXPECT_TRUE(tree(L"Tovrandel.Dbk.1").empty());
    EXPECT_TRUE(tree(L"Tovrandel.Dbk").empty());
}

TEST_F(ComServer, RegCompatAlsoRegistersTheTestingClass) {
    // Has to be set before the library first reads it, hence ahead of the Kernel.
    SetEnvironmentVariableW(L"VESSIK_REGCOMPAT", L"");  // any value counts, even an empty one
    Kernel k;
    ASSERT_TRUE(k.complete());
    ASSERT_EQ(k.registerServer(), S_OK);
    const std::wstring testing = L"{EBC8407E-0BC0-4DDE-ADD6-4151F06EFCD9}";
    EXPECT_EQ(tree(kRootKey), expectedRootEntries(k.path()));
    EXPECT_EQ(tree(kTestingKey), (Tree{{kTestingKey, kTestingDescription},
                                       {std::wstring(kTestingKey) + L"\\InprocServer32", k.path()},
                                       {std::wstring(kTestingKey) + L"\\ProgID", L"Tovrandel.Dbk.1"},
                                       {std::wstring(kTestingKey) + L"\\VersionIndependentProgID", L"Tovrandel.Dbk"}}));
    // Both classes share the ProgIDs: the testing class, registered last, owns them.
    EXPECT_EQ(tree(L"Tovrandel.Dbk.1"),
              (Tree{{L"Tovrandel.Dbk.1", kTestingDescription}, {L"Tovrandel.Dbk.1\\CLSID", testing}}));
    // Indexing a tree that lacks the key gives an empty string, so a missing entry shows up as a
    // mismatch.
    EXPECT_EQ(tree(L"Tovrandel.Dbk")[L"Tovrandel.Dbk\\CLSID"], testing);

    // The setting is read once: clearing it now changes nothing for this load.
    SetEnvironmentVariableW(L"VESSIK_REGCOMPAT", nullptr);
    // Must remove the testing class although the variable is now gone, which proves that the value
    // read earlier in this load is still in use.
    ASSERT_EQ(k.unregisterServer(), S_OK);
    EXPECT_TRUE(tree(kRootKey).empty());
    EXPECT_TRUE(tree(kTestingKey).empty());
    EXPECT_TRUE(tree(L"Tovrandel.Dbk.1").empty());
    EXPECT_TRUE(tree(L"Tovrandel.Dbk").empty());
}

TEST_F(ComServer, RegistrationReportsAFailedWrite) {
    // A volatile class key cannot take the non-volatile InprocServer32 key.
    HKEY key = nullptr;
    // Windows refuses a non-volatile subkey under a volatile parent. Creating the class key in
    // advance as volatile therefore makes exactly the InprocServer32 write fail, with no need to
    // change access rights.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, kRootKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // Closing the handle does not delete the key; it stays in the registry, in the way of the
    // registration below.
    RegCloseKey(key);
    {
        Kernel k;
        ASSERT_TRUE(k.complete());
        HRESULT hr = k.registerServer();
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        // The Win32 code is wrapped as an HRESULT: 1021 is 0x3FD, which gives 0x800703FD.
        // Registration thus passes on the registry's own error rather than a general one.
        EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE));
        // The other keys were still written.
        EXPECT_EQ(tree(L"Tovrandel.Dbk.1")[L"Tovrandel.Dbk.1\\CLSID"], L"{6B228DF3-1165-4A36-B1D0-65C7938E52E0}");
        // Also removes the class key made by the test itself, which the check after the unload
        // confirms.
        EXPECT_EQ(k.unregisterServer(), S_OK);
    }
    EXPECT_TRUE(tree(kRootKey).empty());
}

}  // namespace
