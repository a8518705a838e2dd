#include "client/panel/BarText.h"

#include <cstring>
#include <memory>
#include <ostream>

BarText& BarText::operator=(const BarText& other)
{
    if (this != &other)
        Assign(other.View());
    return *this;
}

// The new bytes are copied before the old ones go: `text` may lie in them.
void BarText::Assign(std::string_view text)
{
    std::unique_ptr<char[]> owned;
    if (!text.empty()) {
        owned = std::make_unique_for_overwrite<char[]>(text.size());
        std::memcpy(owned.get(), text.data(), text.size());
    }
    Release();
    m_data = owned ? owned.release() : "";
    m_size = text.size() | (text.empty() ? 0 : kOwned);
}

void BarText::Free() noexcept
{
    const std::unique_ptr<const char[]> owned(m_data); // as Assign allocated it
}

std::ostream& operator<<(std::ostream& out, const BarText& text)
{
    return out << text.View();
}
