/* Callees built by the cross compiler for the call tests: a checksum of the parameters, each
   parameter's bytes taken as 32-bit words in order (a record's tail zero-padded), h = h * 31 + w
   from h = 7. One routine per build: CALLEE_CONVENTION names its convention. */

typedef struct {
    unsigned char b[3];
} R3;
typedef struct {
    unsigned char b[7];
} R7;
typedef struct {
    unsigned char b[12];
} R12;

static unsigned Mix(unsigned h, const void* p, int n) {
    const unsigned char* q = (const unsigned char*)p;
    for (int o = 0; o < n; o += 4) {
        unsigned w = 0;
        for (int i = 0; i < 4 && o + i < n; ++i) w |= (unsigned)q[o + i] << (8 * i);
        h = h * 31u + w;
    }
    return h;
}

unsigned CALLEE_CONVENTION checksum(int a, double b, R3 c, R7 d, int e, R12 g) {
    unsigned h = 7;
    h = Mix(h, &a, 4);
    h = Mix(h, &b, 8);
    h = Mix(h, &c, 3);
    h = Mix(h, &d, 7);
    h = Mix(h, &e, 4);
    h = Mix(h, &g, 12);
    return h;
}
