#pragma once
// Ranking one overload candidate: whether its parameters take the arguments and how well, the
// table of its ranks against the arguments and the expected result, and which of two equally
// ranked candidates is the more specific.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;
struct TypeReplaceRec;

// The code-insight request while parameter hints are listed: an argument that has no type yet is
// not ranked when an identifier is being typed there, and fails otherwise.
struct OverloadInsight {
    bool identTyped;
};

// The worst rank of the arguments against the parameters of the routine type (seen through the
// replacement list), kRankIncompatible when one does not fit or arguments are left over (unless
// varargs). conversions allows user conversion operators.
std::uint32_t ApplicableProc(TypeRecord* routineType, TypeReplaceRec* replaceList, Node* arguments, bool conversions,
                             const OverloadInsight* insight, const std::uint8_t* argFlags);

// The ranks of one candidate: [0] its result against the expected type (0 without one), [1] 16,
// [i + 2] argument i against parameter i, 0 past the parameters. count + 2 entries in the
// expression arena.
std::uint32_t* MakeCTab(Symbol* routine, std::int32_t count, Node* arguments, TypeRecord* resultType,
                        const std::uint8_t* argFlags);
// The same for arguments that carry no per-parameter info bytes.
int MoreSpecific(Symbol* a, Symbol* b, std::int32_t count, Node* arguments, TypeRecord* resultType);
// Which of two candidates is more specific for the arguments (a kPrefer value).
int MoreSpecificProc(Symbol* a, Symbol* b, std::int32_t count, Node* arguments, TypeRecord* resultType,
                     const std::uint32_t* tableA, const std::uint32_t* tableB);
int MoreSpecific2(Symbol* a, Symbol* b, std::int32_t count, Node* arguments, TypeRecord* resultType,
                  const std::uint8_t* argFlags);

// Whether the routine can be named from the code being compiled, called through contextType;
// throughDescendants lets a strict-protected method with Self be reached from a descendant.
bool VisibleProc(Symbol* routine, bool throughDescendants, TypeRecord* contextType);

// Internal-error numbers (tag "OV").
enum : int {
    kOvMissingArgType = 3210,
    kOvShortArgList = 3211,
    kOvConvParamKind = 3212,
    kOvOpenArrayArg = 3213,
    kOvToStringOwner = 3214,
    kOvMethodExprKind = 3215,
};
