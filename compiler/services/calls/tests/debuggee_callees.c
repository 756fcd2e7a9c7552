// Routines of the debuggee the evaluator calls, compiled for the 64-bit Windows convention: each
// answers from exactly the registers and stack slots that convention gives its arguments, so a
// misplaced argument shows in the result.

typedef unsigned short Char16;
typedef struct {
    int a, b;
} Pair;
typedef struct {
    int a, b, c;
} Triple;
// A constant UnicodeString as the run-time lays it out: code page, element size, reference count
// (-1: never freed), length, characters.
typedef struct {
    Char16 codePage, elementSize;
    int refCount;
    unsigned length;
    Char16 text[8];
} UnicodeStringImage;

static UnicodeStringImage thingText = {1200, 2, -1, 5, {'T', 'h', 'i', 'n', 'g', 0}};

// The arguments the last callee that records them was given.
void* callee_args[4];

int fixture_start(void) { return 0; }

double Mix(int a, double b) { return a * 100.0 + b; }
float Half(float x) { return x / 2; }
long long Five(long long a, long long b, long long c, long long d, long long e) {
    return a + 10 * b + 100 * c + 1000 * d + 10000 * e;
}
long long Weighted(long long a1, long long a2, long long a3, long long a4, long long a5, long long a6, long long a7,
                   long long a8, long long a9, long long a10, long long a11, long long a12, long long a13,
                   long long a14, long long a15, long long a16, long long a17, long long a18, long long a19,
                   long long a20, long long a21, long long a22, long long a23, long long a24, long long a25,
                   long long a26, long long a27, long long a28, long long a29, long long a30, long long a31,
                   long long a32, long long a33, long long a34) {
    return 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 +
           12 * a12 + 13 * a13 + 14 * a14 + 15 * a15 + 16 * a16 + 17 * a17 + 18 * a18 + 19 * a19 + 20 * a20 + 21 * a21 +
           22 * a22 + 23 * a23 + 24 * a24 + 25 * a25 + 26 * a26 + 27 * a27 + 28 * a28 + 29 * a29 + 30 * a30 + 31 * a31 +
           32 * a32 + 33 * a33 + 34 * a34;
}
Pair MakePair(int a, int b) {
    Pair p = {a, b};
    return p;
}
Triple MakeTriple(int a, int b, int c) {
    Triple t = {a, b, c};
    return t;
}
// A string argument: its length word (characters, or bytes for a WideString) and first character.
int StringFacts(const Char16* s) { return s ? (int)((const unsigned*)s)[-1] * 1000 + s[0] : -1; }
// A record of 12 bytes passed by value: the convention passes the address of a copy.
int TripleSum(Triple t) { return t.a + 10 * t.b + 100 * t.c; }
// A method returning a string: Self, then the caller's string variable to assign.
void ThingName(void* self, const void** result) {
    callee_args[0] = self;
    callee_args[1] = (void*)result;
    *result = thingText.text;
}
// A function returning a static array of three strings through the caller's memory.
void Names(const void** result) {
    callee_args[0] = (void*)result;
    result[0] = result[1] = result[2] = thingText.text;
}
// A nested function: the enclosing routine's frame comes first.
long long Nested(long long link, long long x) { return link + x; }
// The bits the caller left in the first floating register.
long long RawBits(double x) {
    union {
        double d;
        long long bits;
    } u;
    u.d = x;
    return u.bits;
}
// Property accessors of an object (Self first): setters record what they were given, the getter
// answers from its index.
void SetCount(void* self, long long value) {
    callee_args[0] = self;
    callee_args[1] = (void*)value;
}
void SetItem(void* self, long long index, long long value) {
    callee_args[0] = self;
    callee_args[1] = (void*)index;
    callee_args[2] = (void*)value;
}
int GetItem(void* self, int index) { return self ? index * 10 : -1; }
