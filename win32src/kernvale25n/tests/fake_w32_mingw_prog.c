/* An i686 program for the fake debuggee: no C run-time, only calls into kernel32. */
__declspec(dllimport) void __stdcall OutputDebugStringA(const char* text);
__declspec(dllimport) void __stdcall ExitThread(unsigned code);

void entry(void) {
    OutputDebugStringA("fake debuggee says hello");
    ExitThread(5);
}
