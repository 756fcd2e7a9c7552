#pragma once
// The compiled-in message tables, generated at build time from strlist.txt, errlist.txt and
// strlistlnx.txt. A message id selects a table by its low two bits and a row by the rest.

#include <cstdint>

struct MsgTable {
    const char* const* rows;
    std::int32_t count;
};

// In table order: general texts, diagnostics, usage screen and banner.
extern const MsgTable restabs[3];
