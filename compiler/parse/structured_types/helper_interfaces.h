#pragma once
// The versions a class helper's hidden interface is identified by: the version of a name, of an
// interface method's signature, and the fold of these into the first 32 bits of the interface's
// GUID, so that a unit compiled against another signature of a helper's virtual methods sees a
// different interface.

#include <cstdint>

struct Symbol;

// The base GUID every helper interface starts from: {D035EE8A-5F9B-469E-878F-76F0E6F8D34D}.
extern const std::uint8_t kHelperInterfaceBaseGuid[16];

// The 32-bit version of a name: its bytes two at a time.
std::uint32_t NameVersion(const char* name);

// The version of a method's signature: its name, its result type's name for a function, and the
// type name of every value or var parameter that is not hidden.
std::uint32_t MethodVersionByName(const Symbol* method);

// Folds one method version into the running version of a helper interface. Each step multiplies
// by an odd constant and adds the next version, both one-to-one on 32 bits, so a change of any
// single method version always changes the result.
std::uint32_t FoldHelperVersion(std::uint32_t running, std::uint32_t methodVersion);

// Internal-error number (tag "D"): the version of something that is not a method with a routine
// type was asked for.
enum : int { kDHelperMethodVersion = 4620 };
