// A stand-in for the run-time checker's library HL32.DLL, i686 and without a C run-time: the
// words and the text the kernel reads and writes, and the routine the checker calls at each of
// its events. The tests script the events: they fill the words and call the routine.
unsigned hlBreak, hlAddr, hlErrnum, hlOn, hlEvBufSize;
char hlEvBuf[8192];
void hlStop(void) { __asm__ volatile("nop"); }
int __stdcall DllMainCRTStartup(void* module, unsigned reason, void* reserved) {
    (void)module;
    (void)reason;
    (void)reserved;
    return 1;
}
