// A count of every allocation a test program makes, for tests of code that must not allocate.
#pragma once

// Allocations through operator new and new[] since the program started.
long heapAllocations();
