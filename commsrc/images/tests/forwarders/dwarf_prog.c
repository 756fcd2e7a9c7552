/* A program built with DWARF debug information. */
int f(int x) { return x + 1; }
int main(void) { return f(1); }
