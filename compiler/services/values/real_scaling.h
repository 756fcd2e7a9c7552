// Scaled reals hold their value as a count of fractions: Currency counts ten-thousandths. Moving a
// value from one scale to another multiplies or divides it by 10,000 once per step.
#pragma once

// result = value * 10000^n for n >= 0, value / 10000^-n for n < 0.
void ScaleReal(long double* result, long double value, int n);
