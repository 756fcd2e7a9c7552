// The decimal separator of real-number texts: on Windows the first character of the thread
// locale's separator, looked up once per process; elsewhere a settable value.
#pragma once

// '.' until set, and when the locale's lookup fails.
char DecimalSeparator();
// Sets the separator and counts it as looked up (the host's setting; tests on both systems).
void SetDecimalSeparator(char separator);
// Forgets the setting, so that the next use looks the locale up again.
void ResetDecimalSeparator();
