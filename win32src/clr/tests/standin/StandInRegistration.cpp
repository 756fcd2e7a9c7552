#include "StandInRegistration.h"

#include <windows.h>

#include "CorDebugCallback.h"
#include "MetaDataDispenser.h"
#include "SymReader.h"

namespace {

const CLSID* const standInClassList[] = {&CLSID_CorSymBinder_SxS, &CLSID_CorSymBinder, &CLSID_CorpubPublish,
                                         &CLSID_CorMetaDataDispenser};

std::wstring standInClassKey(const CLSID& cls) {
    wchar_t text[40] = L"";
    StringFromGUID2(cls, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

bool standInSetValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

}  // namespace

StandInClasses::StandInClasses(const std::string& libraryPath) {
    lock = CreateMutexA(nullptr, FALSE, "standin-runtime-classes");
    // Another program's run lasts seconds; ten minutes means its holder hangs. An owner that died
    // holding it leaves it abandoned, which hands it over all the same.
    DWORD waited = lock ? WaitForSingleObject(lock, 600000) : WAIT_FAILED;
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        if (lock) CloseHandle(lock);
        lock = nullptr;
        return;
    }
    int n = MultiByteToWideChar(CP_UTF8, 0, libraryPath.c_str(), -1, nullptr, 0);
    std::wstring path(size_t(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, libraryPath.c_str(), -1, path.data(), n);
    path.resize(path.size() - 1);
    ok = true;
    for (const CLSID* cls : standInClassList) {
        std::wstring key = standInClassKey(*cls) + L"\\InprocServer32";
        if (!standInSetValue(key, nullptr, path) || !standInSetValue(key, L"ThreadingModel", L"Both")) ok = false;
    }
}

StandInClasses::~StandInClasses() {
    if (!lock) return;
    for (const CLSID* cls : standInClassList) unregister(*cls);
    ReleaseMutex(lock);
    CloseHandle(lock);
}

void StandInClasses::unregister(const CLSID& cls) { RegDeleteTreeW(HKEY_CLASSES_ROOT, standInClassKey(cls).c_str()); }
