#pragma once

#include "platform/ras/RasApi.h"

#include <string>

namespace net {

// The one phone-book entry that the dial library creates and dials and that
// the client follows.
inline constexpr char kDefaultEntryName[] = "pppoe_quimbel_default_entry";

// The connection's PPP address; empty when its projection cannot be read
// or reports an error.
std::string ConnectionAddress(ras::RasService& service, ras::HRASCONN conn);

// The address of the first connection of `entry` among the first ten that
// the service lists; empty when there is none (or more than ten) or its
// projection cannot be read.
std::string EntryAddress(ras::RasService& service, const std::string& entry = kDefaultEntryName);

} // namespace net
