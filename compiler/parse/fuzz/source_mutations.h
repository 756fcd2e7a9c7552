#pragma once
// Mutations of compiler sources for the fuzzer: byte flips, truncation, deleted and repeated
// lines, deeply nested constructs, NUL bytes, invalid UTF-8, very long lines, pieces of another
// source and words the scanner and parser treat specially. Every choice comes from a generator
// seeded by the caller, so an input is made again from its seed alone.

#include <cstdint>
#include <string>
#include <vector>

// xorshift64*: small, fast and the same on every host.
class FuzzRandom {
public:
    explicit FuzzRandom(std::uint64_t seed);
    std::uint64_t Next();
    // 0 .. bound-1 (bound > 0).
    std::uint32_t Below(std::uint32_t bound);

private:
    std::uint64_t state_;
};

// A source of `depth` nested levels of one construct (kinds 0 .. kNestingKinds-1): parentheses,
// `not`s and unary minus in a constant, nested routine declarations, nested array types, nested
// records, nested arrays in typed constants, a nested directive expression and nested generic
// arguments. Each is a complete unit named Deep that uses nothing.
constexpr int kNestingKinds = 9;
std::string NestedUnitSource(int kind, int depth);
const char* NestingKindName(int kind);

// One to four mutations of `seed`; `other` lends pieces for splicing.
std::string MutateSource(const std::string& seed, const std::string& other, FuzzRandom& random);
