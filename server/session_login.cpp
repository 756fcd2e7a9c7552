// The session's login: the authorization filter, VerifyPlatform, SetName and the challenge-response of
// SetAddress.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "server_configuration.h"
#include "server_container.h"
#include "server_methods.h"
#include "server_strings.h"
#include "text.h"

namespace tarn {

namespace {

// The class library's default real format: up to 15 significant digits.
std::wstring FloatToStr(double value) {
    wchar_t buffer[64];
    std::swprintf(buffer, 64, L"%.15g", value);
    return buffer;
}

// Local date and time as days since 30 December 1899 with the time of day as the fraction.
double Now() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    ULONGLONG ticks = (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;  // 100 ns since 1601
    constexpr double kTicksPerDay = 864000000000.0;
    constexpr double kDaysFrom1601To1899 = 109205.0;
    return double(ticks) / kTicksPerDay - kDaysFrom1601To1899;
}

// Whether this process sees 64-bit Windows. A 64-bit build always does; a 32-bit build asks whether
// it runs under WOW64, through a look-up at run time since older systems lack the function.
bool RunsOn64BitWindows() {
#if defined(_WIN64)
    return true;
#else
    try {
        using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        if (!kernel) return false;
        auto fn = reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
        if (!fn) return false;
        BOOL wow64 = FALSE;
        return fn(GetCurrentProcess(), &wow64) && wow64;
    } catch (...) {
        return false;
    }
#endif
}

}  // namespace

bool TServerMethods::IsCallAllowed(const std::string& alias) const {
    return FAuthorizedUser || alias == "TServerMethods.VerifyPlatform" || alias == "TServerMethods.SetName" ||
           alias == "TServerMethods.SetAddress";
}

bool TServerMethods::VerifyPlatform(const std::wstring& APlatform, std::wstring& ServerPlatform,
                                    std::int32_t& ServerMajorVersion, std::int32_t& ServerMinorVersion,
                                    std::wstring& ScratchDir) {
    ServerMajorVersion = TServerMethods::ServerMajorVersion;
    ServerMinorVersion = TServerMethods::ServerMinorVersion;
    ScratchDir = GetSessionScratchDir();
    if (RunsOn64BitWindows()) {
        ServerPlatform = L"Win64";
        return APlatform == L"Win32" || APlatform == L"Win64" || APlatform == L"Android";
    }
    ServerPlatform = L"Win32";
    return APlatform == L"Win32" || APlatform == L"Android";
}

void TServerMethods::SetName(const std::wstring& Name) { FName = Name; }

void TServerMethods::SetAddress(const std::wstring& Address, TDBXCallback* AuthenticationCallback) {
    FAddress = Address;
    try {
        std::mt19937_64 random(std::uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
        double fraction = std::uniform_real_distribution<double>(0.0, 1.0)(random);
        auto length = std::size_t(std::uniform_int_distribution<int>(1, 31)(random));
        std::wstring challengeText = FloatToStr(fraction) + FConfig.Challenge().substr(0, length) + FloatToStr(Now());
        std::wstring challenge = FConfig.PasswordDigest(challengeText);

        if (!AuthenticationCallback) throw Exception(res::NoAuthenticationCallback);
        std::string wireChallenge = ToUtf8(challenge);
        auto first = AuthenticationCallback->Execute(nlohmann::json(wireChallenge));
        if (first) {
            std::wstring answer1 = JsonValueText(*first);
            auto second = AuthenticationCallback->Execute(nlohmann::json(wireChallenge));
            if (second) {
                std::wstring answer2 = JsonValueText(*second);
                std::wstring expected = FConfig.PasswordDigest(challenge + answer1 + challenge + Address);
                if (answer2 == expected) FAuthorizedUser = true;
            }
        }
    } catch (const Exception& e) {
        SetLastError(e.Message(), kErrGeneral);
    } catch (const std::exception& e) {
        SetLastError(FromUtf8(e.what()), kErrGeneral);
    }
    // Also a failed exchange is listed, so the console shows who tried. A second entry raises, and that
    // error ends the call.
    FContainer.AddClient(this, Address);
}

}  // namespace tarn
