#pragma once

// The one phone-book entry the library creates and dials, in the default
// phone book.
inline constexpr char kDefaultEntryName[] = "pppoe_quimbel_default_entry";
