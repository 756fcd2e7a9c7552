// The aux data of a start-process command: packing on the kernel's side, unpacking with the
// rebuilt pointers on the server's side.
#pragma once

#include <cstdint>
#include <vector>

#include "KernelServerProtocol.h"

namespace w64 {

// The aux bytes for a start: path, arguments, environment, directory and launcher, then the room
// in which the receiver builds its two pointer vectors. Null vectors count no strings; a null
// directory or launcher is sent as an absent one.
std::vector<uint8_t> packStartProcAux(const char* path, const char* const* argv, const char* const* env,
                                      const char* cwd, const char* launcher);

// Points the member's five pointers into aux, building the argument vector in its last bytes and
// the environment vector just before it. False when the bytes do not hold what they announce
// (a count or a string running past the data, or a size other than the parts add up to); the
// member is then left with null pointers.
bool unpackStartProcAux(uint8_t* aux, int32_t size, CmdStartProc& member);

// The vectors may sit at any byte offset of the aux buffer, so their entries are read bytewise.
char* startProcVectorEntry(char* const* vector, int index);

}  // namespace w64
