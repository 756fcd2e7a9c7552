#pragma once
// Mutations of compiled-unit files for the fuzzer's unit-file mode: byte and bit flips, small
// integers (references, counts, kinds) changed in place, truncation, extreme 32-bit words and
// prefix-coded integers, zeroed, repeated and deleted runs, and pieces of another file. The length word of the header
// is usually made to agree with the new size, so that the reader goes past its first check. Every choice comes from the
// caller's generator.

#include <string>

#include "source_mutations.h"

// One to four mutations of `image`; `other` lends pieces for splicing.
std::string MutateUnitFile(const std::string& image, const std::string& other, FuzzRandom& random);
