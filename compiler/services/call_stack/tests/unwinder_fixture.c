/* Functions whose unwind data the unwinder replays against the system's: a frame pointer with a
   variable allocation, a large and a very large frame, many saved registers, saved XMM registers.
   Never run: only their code and unwind data are read. */
#include <malloc.h>

volatile int sink;
volatile double dsink;

__attribute__((noinline)) int callee(int x) { return x + sink; }

__attribute__((noinline)) int with_alloca(int n) {
    char* p = alloca(n);
    for (int i = 0; i < n; i++) p[i] = (char)i;
    return callee(p[n / 2]);
}

__attribute__((noinline)) int large_frame(int n) {
    volatile char buf[1000];
    buf[n] = 1;
    return callee(buf[n / 2]);
}

__attribute__((noinline)) int very_large_frame(int n) {
    volatile char buf[600000];
    buf[n] = 1;
    return callee(buf[n / 3]);
}

__attribute__((noinline)) int saved_registers(int a, int b, int c, int d) {
    int x = callee(a), y = callee(b), z = callee(c), w = callee(d), v = callee(a + b), u = callee(c + d);
    int t = callee(x + y), s = callee(z + w);
    return x * y + z * w + v * u + t * s + a + b + c + d;
}

__attribute__((noinline)) double saved_xmm(double a, double b) {
    register double k6 __asm__("xmm6") = a * 2.0;
    register double k7 __asm__("xmm7") = b * 3.0;
    __asm__ volatile("" : "+x"(k6), "+x"(k7));
    int r = callee(1);
    __asm__ volatile("" : "+x"(k6), "+x"(k7));
    dsink = k6 + k7;
    return k6 * r + k7;
}

int fixture_start(void) {
    return with_alloca(8) + large_frame(3) + very_large_frame(3) + saved_registers(1, 2, 3, 4) + (int)saved_xmm(1, 2);
}
