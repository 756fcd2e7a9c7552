// The process-wide decimal separator.

#include "decimal_separator.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

char separator = '.';
bool lookedUp = false;

}  // namespace

char DecimalSeparator() {
    if (!lookedUp) {
        lookedUp = true;
        separator = '.';
#ifdef _WIN32
        char text[8] = {};
        if (GetLocaleInfoA(GetThreadLocale(), LOCALE_SDECIMAL, text, sizeof text) > 0 && text[0]) separator = text[0];
#endif
    }
    return separator;
}

void SetDecimalSeparator(char value) {
    separator = value;
    lookedUp = true;
}

void ResetDecimalSeparator() {
    separator = '.';
    lookedUp = false;
}
