/* The target of the forwarders: three exports, the second reached by ordinal. */
__declspec(dllexport) int bar(void) { return 1; }
__declspec(dllexport) int second(void) { return 2; }
__declspec(dllexport) int third(void) { return 3; }
