/* A library whose other exports are forwarded to other.dll (see fwd.def). */
int own(void) { return 4; }
