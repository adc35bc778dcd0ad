#pragma once

// Command-line numbers of the bench commands: a whole base-10 number, nothing after it,
// within [minimum, maximum]. False (and *value untouched) otherwise.
bool ParseWholeNumber(const char* text, long minimum, long maximum, long* value);
