#pragma once
// How well an argument fits a parameter: the compatibility rank (lower is better) and the queries
// on ordinal ranges, real types and string-like arguments that the rank is made of. All of these
// are pure questions over type records; overload resolution ranks every candidate with them.

#include <cstdint>

struct TypeRecord;

// Rank values. The low four bits refine a class; kRankByConversion marks a match reached through a
// user conversion operator; the class is the value with both cleared.
enum : std::uint32_t {
    kRankExact = 16,
    kRankSameReal = 32,
    kRankCompatible = 48,
    kRankCharArrayToPChar = 50,
    kRankWidening = 64,
    kRankToVariant = 80,
    kRankNilToClass = 112,
    kRankNilToInterface = 128,
    kRankNilToReference = 144,
    kRankZeroToPointer = 160,
    kRankGenericLoose = 304,
    kRankFromVariant = 544,
    kRankNarrowing = 560,
    kRankIncompatible = 576,
    kRankByConversion = 256,
    kRankRefineMask = 0x10F,
    // Ranks above this one are conversions for overload resolution.
    kRankConversionLimit = 512,
};

constexpr std::uint32_t RankClass(std::uint32_t rank) { return rank & ~static_cast<std::uint32_t>(kRankRefineMask); }

// The answers of the specificity and narrowing queries.
enum : int { kPreferNone = 0, kPreferFirst = 1, kPreferSecond = 2, kPreferBoth = 3 };

// Range comparison bits: b has values outside a, a has values outside b.
enum : int { kRangeSecondOutside = 1, kRangeFirstOutside = 2 };

// Compares the ranges of two ordinal types; bit 0: b does not fit in a, bit 1: a does not fit in b.
// Two equal Int64-form ranges still differ when only one of them carries range flags.
int CompareOrdRange(const TypeRecord* a, const TypeRecord* b);
// Whether the constant v (read as unsigned when valueIsUnsigned) lies within t's bounds.
bool InRange(const TypeRecord* t, std::int64_t v, bool valueIsUnsigned);

// Whether t is the System unit's Extended type (in the x64 library it has Double's shape and
// can only be told apart by its name).
bool IsExtendedType(const TypeRecord* t);
// Whether the real type a is narrower than the real type b.
bool IsNarrowerRealType(const TypeRecord* a, const TypeRecord* b);

// String kinds of an argument: ansi, wide, or no string (kStringKindNone, or kStringKindOther
// for forms that may still convert when conversion operators are allowed).
enum : int { kStringKindNone = 0, kStringKindAnsi = 1, kStringKindWide = 2, kStringKindOther = 4 };
// Flags of the rank queries: bit 0 allows user conversion operators.
enum : std::uint32_t { kRankAllowConversion = 1 };

int StringLiteralKind(const TypeRecord* type, std::uint32_t flags);
// 1 for AnsiChar, 2 for WideChar, else 0.
int StringElementKind(const TypeRecord* elementType);
// The rank of a string-like argument of type a against the parameter p whose target is ansi
// (mode kStringKindAnsi) or wide (kStringKindWide).
std::uint32_t StringLiteralRank(const TypeRecord* p, int mode, const TypeRecord* a, std::uint32_t flags);

// A routine type or a method-reference interface, also as a generic instance.
bool IsRoutineOrMethodRefType(TypeRecord* t);
// A pointer to no particular type.
bool IsUntypedPointerType(const TypeRecord* t);

// The type a routine-typed argument stands for when it is called without arguments: the result
// type of a parameterless function type or method reference (through an instance's
// replacements), else t itself.
TypeRecord* OvldGetProcResultType(TypeRecord* t);

// Kinds of reference-like types, more specific first: typed pointer, untyped pointer, class with
// an ancestor, class reference, root class, dynamic array, anything else.
int GetPointerCompatKind(TypeRecord* t);
// Which of two reference-like parameter types is more specific (a kPrefer value).
int MoreSpecificUntypedPointer(TypeRecord* a, TypeRecord* b);
// Which of two structured types is more specific: the descendant, a class before an interface.
int MoreSpecificClass(TypeRecord* a, TypeRecord* b);

// Internal-error numbers (tag "OV").
enum : int {
    kOvPointerKind = 3201,
    kOvParamForm = 3202,
    kOvTypeParamName = 3203,
    kOvGenericCompatKind = 3204,
};

struct Node;
struct Symbol;

// What the ranks ask of overload resolution and conversion operators, built later; each may be
// null, and the comment beside it says what is answered then.
struct RankServices {
    // The implicit conversion operator from source to target (null, or a null answer: none).
    Symbol* (*findImplicitConvMethod)(TypeRecord* target, TypeRecord* source);
    // Whether the argument e of type a converts to the method-reference interface p (null: no).
    int (*tryConvertToMethRef)(TypeRecord* p, TypeRecord* a, Node* e, int flag);
    // The overload of the overloaded routine e that fits the routine type p (null, or a null
    // answer: e as it is).
    Node* (*selectOverloadProc)(TypeRecord* p, Node* e);
    // The type a type parameter stands for while its routine is matched (null: none).
    TypeRecord* (*associatedType)(TypeRecord* typeParam);
};
extern RankServices rankServices;
// Fills the services that exist now: the choice of an overload by its routine type.
void InstallRankServices();

// The rank of reaching target from source through an implicit conversion operator: the worse of
// the argument's rank against the operator's parameter and the operator's result against the
// target; kRankIncompatible without an operator taking its argument by value or reference.
std::uint32_t GetImplicitConvRank(TypeRecord* target, TypeRecord* source, Node* argNode);

// How well an argument of type a (node e, may be null) fits a parameter of type p (a kRank value);
// flags kRankAllowConversion also tries user conversion operators, whose ranks carry
// kRankByConversion.
std::uint32_t GetTypeCompatibleRank(TypeRecord* p, TypeRecord* a, Node* e, std::uint32_t flags);

// Which of two parameter types is narrower for an argument of argType (a kPrefer value).
int NarrowerTypeEx(TypeRecord* a, TypeRecord* b, int ignored, TypeRecord* argType);
// NarrowerTypeEx with the preference turned round: the wider type wins.
int WiderType(TypeRecord* a, TypeRecord* b);
int WiderTypeEx(TypeRecord* a, TypeRecord* b, int ignored, TypeRecord* argType);
int NarrowerNilType(std::uint32_t rank, TypeRecord* a, TypeRecord* b, TypeRecord* argType);
// Which of two candidates' parameter types is more specific for one argument, given their ranks
// for it (a kPrefer value).
int MoreSpecificType2(TypeRecord* a, TypeRecord* b, TypeRecord* argType, std::uint32_t rankA, std::uint32_t rankB);
// Which of two result types suits the expected type better: the lower rank, else the wider type.
int MoreSpecificResultType(TypeRecord* expected, TypeRecord* a, TypeRecord* b, std::uint32_t rankA,
                           std::uint32_t rankB);

// The rank of an untyped list literal against a set, array or dynamic-array parameter: the worst
// element's. paramInfo (may be null) is the parameter's information byte; without it, or with its
// bit 3, routine-typed elements stand for their results.
std::uint32_t GetListLiteralCompatibleRank(Node* list, TypeRecord* p, const std::uint8_t* paramInfo,
                                           std::uint32_t flags);
// The rank of an untyped list literal against an array of const.
std::uint32_t GetListLiteralArrayOfConstCompatibleRank(Node* list, std::uint32_t flags);
