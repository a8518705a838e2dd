#pragma once

#include "platform/net/DefaultEntry.h"

// The one phone-book entry the library creates and dials, in the default
// phone book.
using net::kDefaultEntryName;
