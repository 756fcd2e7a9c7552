// The compiled-in message tables, generated at build time from message_texts.txt, error_texts.txt and
// message_texts_linux.txt. A message id selects a table by its low two bits and a row by the rest.
#pragma once

#include <cstdint>

struct MsgTable {
    const char* const* rows;
    std::int32_t count;
};

// In table order: general texts, diagnostics, usage screen and banner.
extern const MsgTable restabs[3];
