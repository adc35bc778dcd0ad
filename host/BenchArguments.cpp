/*
 * Converts command-line text to a range-checked number.
 */
#include "BenchArguments.h"

#include <cerrno>
#include <cstdlib>

bool ParseWholeNumber(const char* text, long minimum, long maximum, long* value) {
    char* end = nullptr;
    // strtol reports overflow through errno but never clears it, so an old value must go first.
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != 0 || parsed < minimum || parsed > maximum) {
        return false;
    }
    *value = parsed;
    return true;
}
