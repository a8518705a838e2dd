#pragma once

#include <string_view>

namespace update {

// A version text as a number: its leading decimal number after optional
// blanks and sign; 0 when it has none. Independent of the locale, so "1.3"
// reads 1.3 whatever the desktop's language.
double VersionNumber(std::string_view text);

// True only when `offered` is a strictly greater number than `installed`:
// 1.10 is older than 1.9 and equal numbers mean no update.
bool IsNewerVersion(std::string_view offered, std::string_view installed);

} // namespace update
