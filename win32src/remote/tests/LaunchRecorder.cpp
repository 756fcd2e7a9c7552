// The browser stand-in of the launch tests: writes its command line to the file named by
// LAUNCH_RECORD_FILE; with LAUNCH_RECORD_WAIT set it then waits (until it is ended).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main() {
    if (const char* file = std::getenv("LAUNCH_RECORD_FILE")) {
        if (FILE* f = std::fopen(file, "wb")) {
            std::fputs(GetCommandLineA(), f);
            std::fclose(f);
        }
    }
    if (std::getenv("LAUNCH_RECORD_WAIT")) Sleep(120000);
    return 3;
}
