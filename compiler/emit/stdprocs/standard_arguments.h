#pragma once
// The parsers of a standard routine's arguments: each works on the current token and on the
// argument context CallStdProc installed (kind 4), whose count, expected mask and argument places
// code insight reads. A missing or surplus argument is reported and parsing resumes at a stop
// set, so that the call is parsed to its end.

#include <cstdint>

struct Node;

// The context code insight gives a standard routine's arguments.
constexpr std::uint8_t kStdArgumentInsightKind = 4;

// "(": places 0 and 1 recorded, "(" expected (else E2029, skipped to the stop set 0x28B).
void SkipLParen();
// One argument parsed unchecked: counted, its mask offered to code insight; context 11 (a list
// literal kept) when the mask has the dynamic-array bit without bit 31, else 4.
Node* GetAnyArg(std::uint32_t mask);
// GetAnyArg in the expression context a routine's rule names (12 for Addr's operand, 13 for
// Assigned's, 4 for the items of Read and Write).
Node* GetAnyArgIn(std::uint32_t mask, std::uint8_t context);
// GetAnyArg, then CheckArgType.
Node* GetArg(std::uint32_t mask);
// A type identifier or an expression (context 0x1D with the dynamic-array bit, else 0x1C); the
// expected mask is 0 afterwards. Not checked.
Node* GetTypeIdArg(std::uint32_t mask);
Node* FirstArg(std::uint32_t mask);
// ",": the next argument's place recorded (up to the 32nd), "," expected; another token reports
// E2034 when it is ":" and E2035 otherwise, and is skipped to a "," or the stop set 0x20B.
void SkipComma();
Node* NextArg(std::uint32_t mask);
// ")" expected (else E2029, skipped to the stop set 0x8B).
void NoMoreArgs();
Node* LastArg(std::uint32_t mask);
Node* OneArg(std::uint32_t mask);
