#pragma once

#include <string_view>

// The integer reading of a text, as the C runtime's atoi reads it (leading
// blanks, a sign, digits, anything after ignored; 0 when there are none),
// saturated at the limits of int instead of overflowing.
int IntegerReading(std::string_view text);
