#include "server_main.h"

int main() { return tarn::RunServer(); }
