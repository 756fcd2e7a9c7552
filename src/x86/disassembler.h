// The debuggee as the x86 decoder sees it: six callbacks that a disassembler object supplies,
// and the decoder it owns.
#pragma once

#include <cstdint>

#include "inst_desc.h"
#include "proc_addr.h"

namespace x86 {

class Disassembler {
 public:
  Disassembler() : inst(this) {}
  virtual ~Disassembler() = default;
  Disassembler(const Disassembler&) = delete;
  Disassembler& operator=(const Disassembler&) = delete;

  // Up to n bytes at a; n becomes the count delivered. The bytes need stay valid only until
  // the next call.
  virtual const uint8_t* ReadProcBytes(ProcAddr a, unsigned& n) = 0;
  virtual ProcAddr ReadProcRegister(RegName_t r) = 0;
  virtual bool IsStack32() = 0;
  // An address at or before a where an instruction is known to begin.
  virtual ProcAddr PrevBoundary(ProcAddr a) = 0;
  // Non-zero when a symbolic name for a was written into buffer.
  virtual int AddrToName(ProcAddr a, RegName_t segment, char* buffer, unsigned size) = 0;
  // Text written before hexadecimal numbers, or nullptr for the default "0x".
  virtual const char* HexPrefix() = 0;

  InstDesc inst;
};

}  // namespace x86
