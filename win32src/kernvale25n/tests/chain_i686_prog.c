/* The debuggee a client drives through the whole native kernel in the fake debuggee: no C run-time,
 * only calls into the fake's kernel32. Built -O0 with frame pointers and line information; the test
 * takes its addresses, instruction lengths and line starts from the listings written beside it.
 * The main thread calls the exported functions in the order of entry(); the test adds the second
 * thread, which spins until the test lets it end with the global as the process's exit code. */
__declspec(dllimport) void __stdcall OutputDebugStringA(const char* text);
__declspec(dllimport) void __stdcall ExitThread(unsigned code);
__declspec(dllimport) void __stdcall RaiseException(unsigned code, unsigned flags, unsigned nArgs,
                                                    const unsigned* args);

volatile int chain_global = 7;
volatile int chain_spin = 1;
volatile int chain_watched = -1;
volatile int chain_caught = -1;
volatile int chain_sum = -1;

__declspec(dllexport) int add(int a, int b) { return a + b; }

__declspec(dllexport) void chain_first(void) { chain_sum = 1; }

__declspec(dllexport) void chain_second(void) { chain_sum = 2; }

__declspec(dllexport) int chain_deepest(void) { return chain_global; }

__declspec(dllexport) int chain_recurse(int n) {
    if (n == 0) return chain_deepest();
    return chain_recurse(n - 1) + 1;
}

__declspec(dllexport) void chain_straight(void) {
    chain_sum = chain_global * 3 + chain_sum;
    chain_sum = chain_sum + 1;
}

__declspec(dllexport) void chain_writer(void) {
    chain_watched = chain_global + 1;
    chain_sum = 0;
}

static int __cdecl chain_handler(void* record, void* frame, void* context, void* dispatcher) {
    (void)record;
    (void)frame;
    (void)context;
    (void)dispatcher;
    chain_caught = 1;
    return 0; /* go on after RaiseException */
}

__declspec(dllexport) void chain_raise(void) {
    struct {
        void* next;
        void* handler;
    } reg;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(reg.next));
    reg.handler = (void*)chain_handler;
    __asm__ volatile("movl %0, %%fs:0" : : "r"(&reg) : "memory");
    RaiseException(0xE0C0FFEEu, 0, 0, 0);
    __asm__ volatile("movl %0, %%fs:0" : : "r"(reg.next) : "memory");
}

__declspec(dllexport) void chain_spinner(void) {
    while (chain_spin) {}
    ExitThread((unsigned)chain_global);
}

void entry(void) {
    chain_first();
    chain_second();
    chain_recurse(4);
    chain_straight();
    chain_writer();
    chain_raise();
    OutputDebugStringA("chain debuggee says hello");
    ExitThread(0);
}
