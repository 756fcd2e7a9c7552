// A stand-in module of the maker's C++ run-time, i686 and without a C run-time: it exports the
// hook word ___CPPdebugHook and, while a debugger has set the word to 2, reports an exception
// event as the notification exception 0x0EEDFAE6 with the parameters the test put in xevParams.
// The test hands it the system's RaiseException (it imports nothing).
unsigned cppHook;
void(__stdcall* xevRaise)(unsigned code, unsigned flags, unsigned n, const unsigned* params);
unsigned xevParams[6];
char xevName[256];
void xevNotify(void) {
    if (cppHook == 2) xevRaise(0x0EEDFAE6u, 0, 6, xevParams);
}
int __stdcall DllMainCRTStartup(void* module, unsigned reason, void* reserved) {
    (void)module;
    (void)reason;
    (void)reserved;
    return 1;
}
