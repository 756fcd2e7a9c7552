// An i686 DLL without a C run-time whose exports the forwarder tests resolve; its .def forwards
// some of them to the DLL itself.
int Alpha(void) { return 1; }
int Beta(void) { return 2; }
int Gamma(void) { return 3; }
int __stdcall DllMainCRTStartup(void* module, unsigned reason, void* reserved) {
    (void)module;
    (void)reason;
    (void)reserved;
    return 1;
}
