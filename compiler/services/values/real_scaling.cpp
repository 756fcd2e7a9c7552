// Scaling of extended values between real kinds of different scales.

#include "real_scaling.h"

void ScaleReal(long double* result, long double value, int n) {
    constexpr long double kStep = 10000.0L;
    for (; n > 0; --n) value *= kStep;
    for (; n < 0; ++n) value /= kStep;
    *result = value;
}
