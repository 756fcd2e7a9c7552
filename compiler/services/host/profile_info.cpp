// prof_out: the profile text in a message box of its own.

#include "profile_info.h"

#ifdef _WIN32
#include <windows.h>
#endif

void (*profileInfoBox)(const char* text, const char* title) = nullptr;

extern "C" void QX_HOSTCALL prof_out(const char* text) {
    static constexpr char kTitle[] = "Compiler Profile Info";
    if (profileInfoBox) {
        profileInfoBox(text, kTitle);
        return;
    }
#ifdef _WIN32
    MessageBoxA(nullptr, text, kTitle, MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
#endif
}
