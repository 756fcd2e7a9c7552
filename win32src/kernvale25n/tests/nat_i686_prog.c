/* The smallest i686 program: the native kernel checks its headers before a start. */
int main(void) { return 0; }
