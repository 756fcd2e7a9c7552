// The x87 control word through the instructions themselves: the same on every x86 and x64 build.

#include "x87_control.h"

std::uint16_t CurrentX87ControlWord() {
    std::uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

void SetX87ControlWord(std::uint16_t controlWord) { asm volatile("fldcw %0" : : "m"(controlWord)); }

std::uint16_t SaveAndResetX87() {
    std::uint16_t word = CurrentX87ControlWord();
    asm volatile("fninit");
    return word;
}

void RestoreX87(std::uint16_t controlWord) { SetX87ControlWord(controlWord); }
