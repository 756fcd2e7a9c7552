#include "test_runtime_units.h"

// Long strings and the heap they live in, and Int64 division and multiplication.
const char* const kTestSystemStringsInterface = "";
const char* const kTestSystemStringsImplementation = "";
