// How a worker reports a failed assertion: on its standard error stream, after which it ends
// with the assertion's source line as exit code.
#pragma once

void installWorkerAssertReport();
