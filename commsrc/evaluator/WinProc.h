// The common base of the kernel's Windows process objects.
#pragma once

#include "IProc.h"

class WinProc : public IProc {
public:
    using IProc::IProc;
};
