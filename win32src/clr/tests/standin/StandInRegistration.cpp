#include "StandInRegistration.h"

#include <windows.h>

#include "CorDebugCallback.h"
#include "MetaDataDispenser.h"
#include "SymReader.h"

namespace {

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

bool registerStandInClasses(const std::string& libraryPath) {
    int n = MultiByteToWideChar(CP_UTF8, 0, libraryPath.c_str(), -1, nullptr, 0);
    std::wstring path(size_t(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, libraryPath.c_str(), -1, path.data(), n);
    path.resize(path.size() - 1);
    for (const CLSID* cls :
         {&CLSID_CorSymBinder_SxS, &CLSID_CorSymBinder, &CLSID_CorpubPublish, &CLSID_CorMetaDataDispenser}) {
        std::wstring key = standInClassKey(*cls) + L"\\InprocServer32";
        if (!standInSetValue(key, nullptr, path) || !standInSetValue(key, L"ThreadingModel", L"Both")) return false;
    }
    return true;
}

void unregisterStandInClasses() {
    for (const CLSID* cls :
         {&CLSID_CorSymBinder_SxS, &CLSID_CorSymBinder, &CLSID_CorpubPublish, &CLSID_CorMetaDataDispenser})
        RegDeleteTreeW(HKEY_CLASSES_ROOT, standInClassKey(*cls).c_str());
}

void unregisterStandInClass(const CLSID& cls) { RegDeleteTreeW(HKEY_CLASSES_ROOT, standInClassKey(cls).c_str()); }
