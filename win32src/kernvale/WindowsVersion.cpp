// Which Windows the root kernel runs on.
#include "WindowsVersion.h"

#include <cstring>

bool isNtVersion(DWORD major, DWORD minor, bool majorAtLeast) {
    OSVERSIONINFOA v;
    std::memset(&v, 0, sizeof v);
    v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&v)) return false;
#pragma GCC diagnostic pop
    if (v.dwPlatformId != VER_PLATFORM_WIN32_NT) return false;
    return (majorAtLeast ? v.dwMajorVersion >= major : v.dwMajorVersion == major) && v.dwMinorVersion == minor;
}
