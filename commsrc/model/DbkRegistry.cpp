// Registration of the class table under HKEY_CLASSES_ROOT.
#ifdef _WIN32

#include <string>

#include "DbkAssert.h"
#include "DbkClassFactory.h"
#include "DbkGuid.h"
#include "DbkOs.h"
#include "DbkTrace.h"

namespace {

std::wstring wide(const char* text) {
    std::wstring out;
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n > 1) {
        out.resize(size_t(n));
        MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
        out.resize(size_t(n - 1));
    }
    return out;
}

// VESSIK_REGCOMPAT, read once: also (un)register the classes meant for testing only.
bool regCompat() {
    static const bool set = [] {
        char value[2];
        return os_getenv("VESSIK_REGCOMPAT", value, sizeof value);
    }();
    return set;
}

bool registers(const DbkClassEntry& entry) { return !entry.testingOnly || regCompat(); }

// key (under HKEY_CLASSES_ROOT) [\subkey] gets the default value text. Answers the first
// failure; a key that cannot be made gets no value.
LONG setKeyAndValue(const std::wstring& key, const wchar_t* subkey, const std::wstring& value) {
    std::wstring path = key;
    if (subkey) path += L"\\" + std::wstring(subkey);
    HKEY hKey = nullptr;
    LONG result = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &hKey, nullptr);
    if (result != ERROR_SUCCESS) return result;
    result = RegSetValueExW(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(hKey);
    return result;
}

// Deletes parent\name with everything below it.
LONG deleteKeyTree(HKEY parent, const std::wstring& name) {
    HKEY hKey = nullptr;
    LONG result = RegOpenKeyExW(parent, name.c_str(), 0, KEY_ALL_ACCESS, &hKey);
    if (result != ERROR_SUCCESS) return result;
    for (;;) {
        wchar_t sub[256];
        DWORD size = 256;
        result = RegEnumKeyExW(hKey, 0, sub, &size, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS) break;
        result = deleteKeyTree(hKey, sub);
        if (result != ERROR_SUCCESS) {
            RegCloseKey(hKey);
            return result;
        }
    }
    RegCloseKey(hKey);
    return RegDeleteKeyW(parent, name.c_str());
}

std::wstring classKey(const DbkClassEntry& entry) {
    char clsid[39];
    dbkGuidRegistryForm(*entry.clsid, clsid);
    return L"CLSID\\" + wide(clsid);
}

}  // namespace

HRESULT DbkCFactory::RegisterAll(const DbkClassTable& table, HMODULE module) {
    wchar_t path[512];
    DWORD dwResult = GetModuleFileNameW(module, path, 512);
    dbkAssert(dwResult != 0);
    if (dwResult == 0) return HRESULT_FROM_WIN32(GetLastError());
    path[511] = L'\0';
    // Every entry is written even after a failure; the first failure is the answer.
    LONG firstFailure = ERROR_SUCCESS;
    auto note = [&](LONG result) {
        if (result != ERROR_SUCCESS && firstFailure == ERROR_SUCCESS) firstFailure = result;
    };
    for (int i = 0; i < table.count; ++i) {
        const DbkClassEntry& entry = table.entries[i];
        if (!registers(entry)) continue;
        dbkOds("DbkCFactory::RegisterAll entry %d", i);
        char clsidText[39];
        dbkGuidRegistryForm(*entry.clsid, clsidText);
        const std::wstring clsid = wide(clsidText);
        const std::wstring key = classKey(entry);
        const std::wstring description = wide(entry.description);
        note(setKeyAndValue(key, nullptr, description));
        note(setKeyAndValue(key, L"InprocServer32", path));
        if (entry.progId) {
            const std::wstring progId = wide(entry.progId);
            note(setKeyAndValue(key, L"ProgID", progId));
            note(setKeyAndValue(progId, nullptr, description));
            note(setKeyAndValue(progId, L"CLSID", clsid));
        }
        if (entry.viProgId) {
            const std::wstring viProgId = wide(entry.viProgId);
            note(setKeyAndValue(key, L"VersionIndependentProgID", viProgId));
            note(setKeyAndValue(viProgId, nullptr, description));
            note(setKeyAndValue(viProgId, L"CLSID", clsid));
            if (entry.progId) note(setKeyAndValue(viProgId, L"CurVer", wide(entry.progId)));
        }
    }
    return firstFailure == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(firstFailure);
}

HRESULT DbkCFactory::UnregisterAll(const DbkClassTable& table) {
    LONG firstFailure = ERROR_SUCCESS;
    auto remove = [&](const std::wstring& key) {
        LONG lResult = deleteKeyTree(HKEY_CLASSES_ROOT, key);
        dbkAssert((lResult == ERROR_SUCCESS) || (lResult == ERROR_FILE_NOT_FOUND));
        if (lResult != ERROR_SUCCESS && lResult != ERROR_FILE_NOT_FOUND && firstFailure == ERROR_SUCCESS)
            firstFailure = lResult;
    };
    for (int i = 0; i < table.count; ++i) {
        const DbkClassEntry& entry = table.entries[i];
        if (!registers(entry)) continue;
        remove(classKey(entry));
        if (entry.viProgId) remove(wide(entry.viProgId));
        if (entry.progId) remove(wide(entry.progId));
    }
    return firstFailure == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(firstFailure);
}

#endif  // _WIN32
