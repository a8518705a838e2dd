#pragma once

#include "platform/ras/RasApi.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace lined {

// What every line engine accepts as names and phone-book entries.
inline constexpr std::size_t kMaxLineNameBytes = 256; // entry, user and password
inline constexpr std::size_t kMaxDeviceTypeBytes = 16;
inline constexpr std::size_t kMaxDeviceNameBytes = 128;
inline constexpr std::size_t kMaxLineEntries = 16384;

using PhoneBook = std::map<std::string, ras::RasEntry>;

bool HasControlBytes(const std::string& text);

// Entry names become file names and list items on the target system: no
// path or wildcard characters, no control bytes, no leading dot.
bool IsValidEntryName(const std::string& name);

bool IsValidUserName(const std::string& user);

// kSuccess, or kErrorInvalidParameter for a device field that is too long
// or holds control bytes.
std::uint32_t CheckEntryDevice(const ras::RasEntry& props);

// The size checks of a dial's texts: kErrorInvalidParameter when any of
// them is longer than a name may be.
std::uint32_t CheckDialTexts(const ras::RasDialParams& params);

// The phone-book operations on `book`, which the engine holds under its
// lock. SetBookEntry stores the entry, then calls `save`, and puts the old
// state back when that fails (kErrorCannotWritePhonebook).
std::uint32_t ValidateBookName(const PhoneBook& book, const std::string& entry);
std::uint32_t SetBookEntry(PhoneBook& book, const std::string& entry, const ras::RasEntry& props,
                           const std::function<bool()>& save);
std::uint32_t GetBookEntry(const PhoneBook& book, const std::string& entry, ras::RasEntry& props);

} // namespace lined
