#pragma once
// The leaf handlers entered into the code generator's node-kind table.

namespace x86 {

void InstallOperandHandlers();

}  // namespace x86
