#include "PlatformVersion.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kvn {

NatPlatformVersion systemPlatformVersion() {
#ifdef _WIN32
    NatPlatformVersion v{};
    v.versionWord = uint32_t(GetVersion());
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;  // 148 bytes
    if (GetVersionExA(&info)) {
        v.major = info.dwMajorVersion;
        v.minor = info.dwMinorVersion;
    }
    return v;
#else
    // A host is no 9x system: it passes for Windows 10.
    return NatPlatformVersion{0x0000000Au, 10, 0};
#endif
}

NatPlatformVersionFn platformVersion = systemPlatformVersion;

}  // namespace kvn
