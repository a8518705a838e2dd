#include "UpdateVersion.h"

#include <charconv>

namespace update {

double VersionNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Only a plain decimal number: "0x10" reads 0, as the text before the
    // letter is "0".
    std::size_t end = i;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.' ||
                                 text[end] == 'e' || text[end] == 'E' ||
                                 ((text[end] == '+' || text[end] == '-') && end > i &&
                                  (text[end - 1] == 'e' || text[end - 1] == 'E'))))
        ++end;
    double value = 0;
    std::from_chars(text.data() + i, text.data() + end, value, std::chars_format::general);
    return negative ? -value : value;
}

bool IsNewerVersion(std::string_view offered, std::string_view installed)
{
    return VersionNumber(offered) > VersionNumber(installed);
}

} // namespace update
