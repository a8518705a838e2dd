#include "services/LineEntryRules.h"

#include <algorithm>

namespace lined {

bool HasControlBytes(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

bool IsValidEntryName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxLineNameBytes || name[0] == '.')
        return false;
    if (HasControlBytes(name))
        return false;
    return name.find_first_of("\\/:*?\"<>|") == std::string::npos;
}

bool IsValidUserName(const std::string& user)
{
    return !user.empty() && user.size() <= kMaxLineNameBytes && !HasControlBytes(user);
}

std::uint32_t CheckEntryDevice(const ras::RasEntry& props)
{
    if (props.deviceType.size() > kMaxDeviceTypeBytes ||
        props.deviceName.size() > kMaxDeviceNameBytes || HasControlBytes(props.deviceType) ||
        HasControlBytes(props.deviceName))
        return ras::kErrorInvalidParameter;
    return ras::kSuccess;
}

std::uint32_t CheckDialTexts(const ras::RasDialParams& params)
{
    if (params.entryName.size() > kMaxLineNameBytes || params.userName.size() > kMaxLineNameBytes ||
        params.password.size() > kMaxLineNameBytes)
        return ras::kErrorInvalidParameter;
    return ras::kSuccess;
}

std::uint32_t ValidateBookName(const PhoneBook& book, const std::string& entry)
{
    if (!IsValidEntryName(entry))
        return ras::kErrorInvalidName;
    return book.count(entry) != 0 ? ras::kErrorAlreadyExists : ras::kSuccess;
}

std::uint32_t SetBookEntry(PhoneBook& book, const std::string& entry, const ras::RasEntry& props,
                           const std::function<bool()>& save)
{
    if (!IsValidEntryName(entry))
        return ras::kErrorInvalidName;
    if (const std::uint32_t e = CheckEntryDevice(props); e != ras::kSuccess)
        return e;
    const auto old = book.find(entry);
    if (old == book.end() && book.size() >= kMaxLineEntries)
        return ras::kErrorNotEnoughMemory;
    const bool existed = old != book.end();
    const ras::RasEntry previous = existed ? old->second : ras::RasEntry{};
    book[entry] = props;
    if (save())
        return ras::kSuccess;
    if (existed)
        book[entry] = previous;
    else
        book.erase(entry);
    return ras::kErrorCannotWritePhonebook;
}

std::uint32_t GetBookEntry(const PhoneBook& book, const std::string& entry, ras::RasEntry& props)
{
    props = ras::RasEntry{};
    if (!IsValidEntryName(entry))
        return ras::kErrorInvalidName;
    const auto it = book.find(entry);
    if (it == book.end())
        return ras::kErrorCannotFindPhonebookEntry;
    props = it->second;
    return ras::kSuccess;
}

} // namespace lined
