// Which of two candidates' parameter types suits one argument better: the lower rank, and on equal
// ranks the narrower type; two types the argument fits exactly are ranked against each other.

#include "argument_ranks.h"
#include "type_records.h"

namespace {

// The answer for the classes of x = rank(a <- b) and y = rank(b <- a): the type the other one
// converts to without loss is the less specific one.
struct SpecCell {
    std::uint32_t x;
    std::uint32_t y;
    int answer;
};
constexpr SpecCell kSpecCells[] = {
    {kRankCompatible, kRankWidening, kPreferSecond},    {kRankWidening, kRankCompatible, kPreferFirst},
    {kRankCompatible, kRankNarrowing, kPreferFirst},    {kRankNarrowing, kRankCompatible, kPreferSecond},
    {kRankCompatible, kRankIncompatible, kPreferFirst}, {kRankIncompatible, kRankCompatible, kPreferSecond},
    {kRankWidening, kRankNarrowing, kPreferFirst},      {kRankNarrowing, kRankWidening, kPreferSecond},
    {kRankWidening, kRankIncompatible, kPreferSecond},  {kRankIncompatible, kRankWidening, kPreferFirst},
    {kRankNarrowing, kRankIncompatible, kPreferSecond}, {kRankIncompatible, kRankNarrowing, kPreferFirst},
    {kRankWidening, kRankWidening, kPreferNone},        {kRankIncompatible, kRankIncompatible, kPreferNone},
};

int SpecExactPair(TypeRecord* a, TypeRecord* b, TypeRecord* argType) {
    const bool routineA = IsRoutineOrMethodRefType(a), routineB = IsRoutineOrMethodRefType(b);
    TypeRecord* bAsArg = routineB && !routineA ? OvldGetProcResultType(b) : b;
    TypeRecord* aAsArg = routineA && !routineB ? OvldGetProcResultType(a) : a;
    const std::uint32_t x = RankClass(GetTypeCompatibleRank(a, bAsArg, nullptr, kRankAllowConversion));
    const std::uint32_t y = RankClass(GetTypeCompatibleRank(b, aAsArg, nullptr, kRankAllowConversion));
    for (const SpecCell& c : kSpecCells)
        if (c.x == x && c.y == y) return c.answer;
    if (x == kRankExact) return y == kRankExact ? kPreferNone : kPreferSecond;
    if (y == kRankExact) return kPreferFirst;
    if (x == y && x == kRankCompatible) return NarrowerTypeEx(a, b, 0, argType);
    if (x == y && (x == kRankNarrowing || x == kRankSameReal)) return WiderType(a, b);
    return kPreferNone;
}

}  // namespace

int MoreSpecificType2(TypeRecord* a, TypeRecord* b, TypeRecord* argType, std::uint32_t rankA, std::uint32_t rankB) {
    if (rankA < rankB) return kPreferFirst;
    if (rankB < rankA) return kPreferSecond;
    const std::uint32_t cls = RankClass(rankA);
    if (cls == kRankIncompatible) return kPreferBoth;
    if (cls == kRankExact) return SpecExactPair(a, b, argType);
    if (rankA > kRankConversionLimit) return WiderType(a, b);
    if (cls == kRankCompatible || cls == kRankNilToClass) return NarrowerTypeEx(a, b, 0, argType);
    return NarrowerTypeEx(a, b, 2, argType);
}
