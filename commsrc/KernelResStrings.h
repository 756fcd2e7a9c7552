// The kernel's localisable message texts, ids 2049 to 2118.
#pragma once

constexpr unsigned kernelResFirstId = 2049;
constexpr unsigned kernelResLastId = 2118;
constexpr int kernelResCount = int(kernelResLastId - kernelResFirstId + 1);

// The cached text of a message id; the empty text for an id outside 2049..2118.
const char* kernelResString(unsigned id);
// Loads the text of id from library (a module handle), or when null from the kernel resource
// library and then from the kernel's own table, into buffer; answers its length (0 = none).
int loadResString(char* buffer, int size, void* library, unsigned id);
// The satellite resource library loaded as a data file, else this library's module; cached.
void* loadKernelResourceLibrary();
// The kernel's own text of an id, or null.
const char* kernelOwnResString(unsigned id);
