// The library as a COM client loads it: its exports, the registry entries it writes and removes,
// and when it may be unloaded.
#include <gtest/gtest.h>

#include <string>

#include "DbkInterfaces.h"
#include "NatClasses.h"
#include "RegistryTree.h"

namespace {

using NatGetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
using NatNoArgFn = HRESULT(STDAPICALLTYPE*)();
using NatLoggingFn = bool (*)();

const wchar_t* const kNatKey = L"CLSID\\{17222C37-0213-41A9-AB99-A1B3640BEA3B}";
const wchar_t* const kNatTestingKey = L"CLSID\\{57801A03-B544-45C1-B58C-67C1912A7EC0}";
const wchar_t* const kNatClsid = L"{17222C37-0213-41A9-AB99-A1B3640BEA3B}";
const wchar_t* const kNatTestingClsid = L"{57801A03-B544-45C1-B58C-67C1912A7EC0}";
const wchar_t* const kNatDescription = L"Tovrandel debugger kernel  win32 session interface";
const wchar_t* const kNatTestingDescription = L"Tovrandel debugger kernel session (testing) interface";

// kernvale25n.dll beside the test program, with its exports; unloaded at the end, so that the
// next load reads its settings afresh.
struct NatLibrary {
    HMODULE module = nullptr;
    NatGetClassObjectFn getClassObject = nullptr;
    NatNoArgFn canUnloadNow = nullptr, registerServer = nullptr, unregisterServer = nullptr;
    NatLoggingFn loggingOn = nullptr;

    NatLibrary() {
        wchar_t exe[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring path(exe, n);
        path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"kernvale25n.dll";
        module = LoadLibraryW(path.c_str());
        if (!module) return;
        getClassObject = reinterpret_cast<NatGetClassObjectFn>(fn("DllGetClassObject"));
        canUnloadNow = reinterpret_cast<NatNoArgFn>(fn("DllCanUnloadNow"));
        registerServer = reinterpret_cast<NatNoArgFn>(fn("DllRegisterServer"));
        unregisterServer = reinterpret_cast<NatNoArgFn>(fn("DllUnregisterServer"));
        loggingOn = reinterpret_cast<NatLoggingFn>(fn("isDbkLoggingOn"));
    }
    ~NatLibrary() {
        if (module) FreeLibrary(module);
    }
    void* fn(const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); }
    bool complete() const {
        return module && getClassObject && canUnloadNow && registerServer && unregisterServer && loggingOn;
    }
    std::wstring path() const {
        wchar_t buf[MAX_PATH];
        DWORD n = GetModuleFileNameW(module, buf, MAX_PATH);
        return std::wstring(buf, n);
    }
};

class NatLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetEnvironmentVariableW(L"VESSIK_REGCOMPAT", nullptr);
        SetEnvironmentVariableW(L"DBK_DEBUG", nullptr);
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"VESSIK_REGCOMPAT", L"1");
        {
            NatLibrary lib;
            if (lib.complete()) lib.unregisterServer();
        }
        SetEnvironmentVariableW(L"VESSIK_REGCOMPAT", nullptr);
    }
};

TEST_F(NatLibraryTest, RegistrationWritesTheSessionClassWithDefaultValuesOnly) {
    NatLibrary lib;
    ASSERT_TRUE(lib.complete());
    ASSERT_EQ(lib.unregisterServer(), S_OK);
    ASSERT_EQ(lib.unregisterServer(), S_OK);  // nothing there: silent
    ASSERT_EQ(lib.registerServer(), S_OK);
    EXPECT_EQ(tree(kNatKey), (Tree{{kNatKey, kNatDescription},
                                   {std::wstring(kNatKey) + L"\\InprocServer32", lib.path()},
                                   {std::wstring(kNatKey) + L"\\ProgID", L"Tovrandel.Dbk.1"},
                                   {std::wstring(kNatKey) + L"\\VersionIndependentProgID", L"Tovrandel.Dbk"}}));
    EXPECT_EQ(tree(L"Tovrandel.Dbk.1"),
              (Tree{{L"Tovrandel.Dbk.1", kNatDescription}, {L"Tovrandel.Dbk.1\\CLSID", kNatClsid}}));
    EXPECT_EQ(tree(L"Tovrandel.Dbk"), (Tree{{L"Tovrandel.Dbk", kNatDescription},
                                            {L"Tovrandel.Dbk\\CLSID", kNatClsid},
                                            {L"Tovrandel.Dbk\\CurVer", L"Tovrandel.Dbk.1"}}));
    EXPECT_TRUE(tree(kNatTestingKey).empty());
    EXPECT_TRUE(tree(L"Tovrandel.Dbk.2").empty());

    ASSERT_EQ(lib.unregisterServer(), S_OK);
    ASSERT_EQ(lib.unregisterServer(), S_OK);
    EXPECT_TRUE(tree(kNatKey).empty());
    EXPECT_TRUE(tree(L"Tovrandel.Dbk.1").empty());
    EXPECT_TRUE(tree(L"Tovrandel.Dbk").empty());
}

TEST_F(NatLibraryTest, RegCompatAddsTheTestingClassWhichTakesTheVersionIndependentName) {
    SetEnvironmentVariableW(L"VESSIK_REGCOMPAT", L"");  // set, even empty
    NatLibrary lib;
    ASSERT_TRUE(lib.complete());
    ASSERT_EQ(lib.registerServer(), S_OK);
    EXPECT_EQ(tree(kNatTestingKey),
              (Tree{{kNatTestingKey, kNatTestingDescription},
                    {std::wstring(kNatTestingKey) + L"\\InprocServer32", lib.path()},
                    {std::wstring(kNatTestingKey) + L"\\ProgID", L"Tovrandel.Dbk.2"},
                    {std::wstring(kNatTestingKey) + L"\\VersionIndependentProgID", L"Tovrandel.Dbk"}}));
    EXPECT_EQ(tree(L"Tovrandel.Dbk.1"),
              (Tree{{L"Tovrandel.Dbk.1", kNatDescription}, {L"Tovrandel.Dbk.1\\CLSID", kNatClsid}}));
    EXPECT_EQ(tree(L"Tovrandel.Dbk.2"),
              (Tree{{L"Tovrandel.Dbk.2", kNatTestingDescription}, {L"Tovrandel.Dbk.2\\CLSID", kNatTestingClsid}}));
    EXPECT_EQ(tree(L"Tovrandel.Dbk"), (Tree{{L"Tovrandel.Dbk", kNatTestingDescription},
                                            {L"Tovrandel.Dbk\\CLSID", kNatTestingClsid},
                                            {L"Tovrandel.Dbk\\CurVer", L"Tovrandel.Dbk.2"}}));
    ASSERT_EQ(lib.unregisterServer(), S_OK);
    EXPECT_TRUE(tree(kNatKey).empty());
    EXPECT_TRUE(tree(kNatTestingKey).empty());
    EXPECT_TRUE(tree(L"Tovrandel.Dbk.2").empty());
    EXPECT_TRUE(tree(L"Tovrandel.Dbk").empty());
}

TEST_F(NatLibraryTest, LiveSessionsAndLocksKeepTheLibraryLoaded) {
    NatLibrary lib;
    ASSERT_TRUE(lib.complete());
    EXPECT_FALSE(lib.loggingOn());  // no DBK_DEBUG
    void* out = nullptr;
    EXPECT_EQ(lib.getClassObject(CLSID_NatSession, IID_IDbkSession, &out), E_NOINTERFACE);
    ASSERT_EQ(lib.getClassObject(CLSID_NatTestingSession, IID_IClassFactory, &out), S_OK);
    IClassFactory* factory = static_cast<IClassFactory*>(out);
    EXPECT_EQ(lib.canUnloadNow(), S_OK);  // a factory does not count

    void* made = nullptr;
    EXPECT_EQ(factory->CreateInstance(factory, IID_IDbkSession, &made), CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDbkSession, &made), S_OK);
    IDbkSession* session = static_cast<IDbkSession*>(made);
    EXPECT_EQ(lib.canUnloadNow(), S_FALSE);
    EXPECT_EQ(session->destruct(), S_OK);
    EXPECT_EQ(session->Release(), 0u);
    EXPECT_EQ(lib.canUnloadNow(), S_OK);

    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(lib.canUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(lib.canUnloadNow(), S_OK);
    factory->Release();
}

}  // namespace
