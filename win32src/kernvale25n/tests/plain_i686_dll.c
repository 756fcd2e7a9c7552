// An i686 DLL without a C run-time and without forwarders: two exports and code to map, loaded
// beside the forwarding DLL at a base of its own.
int First(void) { return 1; }
int Second(void) { return 2; }
int __stdcall DllMainCRTStartup(void* module, unsigned reason, void* reserved) {
    (void)module;
    (void)reason;
    (void)reserved;
    return 1;
}
