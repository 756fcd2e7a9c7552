// The registry below a key of HKEY_CLASSES_ROOT as a map, for the tests of COM registration.
#pragma once

#include <windows.h>

#include <map>
#include <string>

// Every default value below a key of HKEY_CLASSES_ROOT, by path relative to it; any other
// value is listed under its name after a '|'.
inline void collect(HKEY key, const std::wstring& path, std::map<std::wstring, std::wstring>& out) {
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLen = 256, type = 0;
        BYTE data[2048];
        DWORD dataLen = sizeof data;
        if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS) break;
        std::wstring label = path + (nameLen ? L"|" + std::wstring(name, nameLen) : L"");
        if (type == REG_SZ)
            out[label] = std::wstring(reinterpret_cast<wchar_t*>(data), dataLen / sizeof(wchar_t)).c_str();
        else
            out[label] = L"<type " + std::to_wstring(type) + L">";
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLen = 256;
        if (RegEnumKeyExW(key, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        collect(sub, path + L"\\" + name, out);
        RegCloseKey(sub);
    }
}

// The tree under HKEY_CLASSES_ROOT\root, or an empty map when the key does not exist.
inline std::map<std::wstring, std::wstring> tree(const wchar_t* root) {
    std::map<std::wstring, std::wstring> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, root, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    if (RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_FILE_NOT_FOUND)
        out[root] = L"<no value>";
    collect(key, root, out);
    RegCloseKey(key);
    return out;
}

using Tree = std::map<std::wstring, std::wstring>;
