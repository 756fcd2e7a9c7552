// The .NET runtime library as the ASP.NET page path asks it: its system directory is the folder
// named by FAKE_COR_DIR; without it the call fails.
#include <windows.h>

#include <cstdlib>

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetCORSystemDirectory(LPWSTR buffer, DWORD size, DWORD* length) {
    const char* dir = std::getenv("FAKE_COR_DIR");
    if (!dir || !buffer) return E_FAIL;
    int n = MultiByteToWideChar(CP_UTF8, 0, dir, -1, buffer, int(size));
    if (n <= 0) return E_FAIL;
    if (length) *length = DWORD(n);
    return S_OK;
}
