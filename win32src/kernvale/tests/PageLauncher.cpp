// The browser of the ASP.NET page tests: writes "<pid>\n<command line>" to the file named by
// LAUNCH_RECORD_FILE. With LAUNCH_PID_DIR set it plays the worker too: once a folder
// "Tovrandel.dbk_*" appears there, it puts the file LAUNCH_PID_NAME into it. It ends after a
// minute unless it is ended before.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    if (const char* file = std::getenv("LAUNCH_RECORD_FILE")) {
        if (FILE* f = std::fopen(file, "wb")) {
            std::fprintf(f, "%lu\n%s", GetCurrentProcessId(), GetCommandLineA());
            std::fclose(f);
        }
    }
    const char* dir = std::getenv("LAUNCH_PID_DIR");
    const char* name = std::getenv("LAUNCH_PID_NAME");
    if (dir && name) {
        for (int i = 0; i < 600; ++i, Sleep(100)) {
            WIN32_FIND_DATAA fd;
            HANDLE h = FindFirstFileA((std::string(dir) + "\\Tovrandel.dbk_*").c_str(), &fd);
            if (h == INVALID_HANDLE_VALUE) continue;
            FindClose(h);
            // The debugger watches the folder right after making it.
            Sleep(2000);
            // Written beside the folder and moved in whole: a file still open here when the
            // debugger deletes it would stay behind, and the folder with it.
            std::string pidFile = std::string(dir) + "\\" + fd.cFileName + "\\" + name;
            std::string staged = std::string(dir) + "\\" + name + ".part";
            if (FILE* f = std::fopen(staged.c_str(), "wb")) {
                std::fputs("worker", f);
                std::fclose(f);
                MoveFileA(staged.c_str(), pidFile.c_str());
            }
            break;
        }
    }
    Sleep(60000);
    return 3;
}
