/* Code whose stacks the walker's tests unwind: recursion, leaves with and without a runtime-function
   entry, a frame-pointer function that moves RSP after its prolog (alloca), a large frame and one
   that saves an XMM register. It calls nothing outside itself but the probe it is given, so an
   emulator can run it as it lies. Each recursion level records its return address. */
#include <malloc.h>

typedef int (*probe_fn)(int);

volatile int sink;
__attribute__((dllexport)) void* volatile recReturns[8];

/* No unwind data at all: a leaf the walker must step over by the return address on top. */
int leaf_noentry(int);
__asm__(".text\n.globl leaf_noentry\nleaf_noentry:\n\tleal 1(%rcx), %eax\n\tret\n");

__attribute__((noinline)) int leaf(int x) { return x * 3 + sink; }

__attribute__((noinline)) int rec(int n, probe_fn probe) {
    recReturns[n] = __builtin_return_address(0);
    if (n == 0) return probe ? probe(n) : leaf(n) + leaf_noentry(n);
    return rec(n - 1, probe) + n * sink + 1;
}

__attribute__((noinline)) int withalloca(int n, probe_fn probe) {
    char* p = alloca(n);
    for (int i = 0; i < n; i++) p[i] = (char)i;
    sink = p[n / 2];
    return rec(2, probe) + p[1];
}

__attribute__((noinline)) int bigframe(probe_fn probe) {
    volatile char buf[1000];
    for (int i = 0; i < 1000; i += 100) buf[i] = (char)i;
    return rec(1, probe) + buf[300];
}

__attribute__((noinline)) double savesxmm(double a, probe_fn probe) {
    register double keep __asm__("xmm6") = a * 2.0;
    __asm__ volatile("" : "+x"(keep));
    int r = rec(0, probe);
    __asm__ volatile("" : "+x"(keep));
    return keep + r;
}

__attribute__((dllexport)) int walk_start(probe_fn probe) {
    return rec(5, probe) + withalloca(40, probe) + bigframe(probe) + (int)savesxmm(1.5, probe);
}
