#pragma once
// The code-insight record of a standard routine's arguments while they are parsed (null
// otherwise): the routine, the number of arguments begun, the type mask of the argument being
// parsed (0 between arguments), and the places of the "(" (entry 0) and of each argument's start.

#include <cstdint>

struct Symbol;

struct StdArgInsightContext {
    Symbol* routine;
    std::int32_t argCount;
    std::uint32_t mask;
    struct {
        std::uint16_t line;
        std::uint16_t column;
    } argPos[33];
};
extern StdArgInsightContext* stdArgInsightContext;
