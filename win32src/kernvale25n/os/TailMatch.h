// How well two paths agree from their ends: the link unit's file-index lookup takes, among source
// files of the same name, the one whose path agrees best with the wanted one.
#pragma once

#include <cstdint>

namespace kvn {

// The number of positions, counted back from and including the terminators, at which a and b are
// equal regardless of case; at most the smaller length (0 when either is empty).
uint32_t tailMatchLength(const char* a, const char* b);

}  // namespace kvn
