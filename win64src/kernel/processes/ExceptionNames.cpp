// The table of exception names shown in a thread's fault text.
#include "ExceptionNames.h"

namespace w64 {

namespace {

struct ExceptionName {
    uint32_t code;
    const char* name;
};

constexpr ExceptionName names[] = {
    {0x40000015u, "SYSTEM_EXCEPTION"},       {0xC0000005u, "ACCESS_VIOLATION"},
    {0xC0000006u, "IN_PAGE_ERROR"},          {0xC0000008u, "INVALID_HANDLE"},
    {0xC000000Du, "INVALID_PARAMETER"},      {0xC0000017u, "NO_MEMORY"},
    {0xC000001Du, "ILLEGAL_INSTRUCTION"},    {0xC0000025u, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026u, "INVALID_DISPOSITION"},    {0xC000008Cu, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008Du, "FLOAT_DENORMAL_OPERAND"}, {0xC000008Eu, "FLOAT_DIVIDE_BY_ZERO"},
    {0xC000008Fu, "FLOAT_INEXACT_RESULT"},   {0xC0000090u, "FLOAT_INVALID_OPERATION"},
    {0xC0000091u, "FLOAT_OVERFLOW"},         {0xC0000092u, "FLOAT_STACK_CHECK"},
    {0xC0000093u, "FLOAT_UNDERFLOW"},        {0xC0000094u, "INTEGER_DIVIDE_BY_ZERO"},
    {0xC0000095u, "INTEGER_OVERFLOW"},       {0xC0000096u, "PRIVILEGED_INSTRUCTION"},
    {0xC00000FDu, "STACK_OVERFLOW"},         {0xC0000135u, "DLL_NOT_FOUND"},
    {0xC0000138u, "ORDINAL_NOT_FOUND"},      {0xC0000139u, "ENTRYPOINT_NOT_FOUND"},
    {0xC000013Au, "CONTROL_C_EXIT"},         {0xC0000142u, "DLL_INIT_FAILED"},
};

}  // namespace

const char* exceptionName(uint32_t code) {
    for (const ExceptionName& n : names)
        if (n.code == code) return n.name;
    return "";
}

}  // namespace w64
