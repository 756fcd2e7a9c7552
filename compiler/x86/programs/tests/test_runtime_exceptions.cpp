#include "test_runtime_units.h"

// Raising exceptions and the handlers of exception frames on their exception paths.
const char* const kTestSystemExceptionsInterface = "";
const char* const kTestSystemExceptionsImplementation = "";
