#pragma once

#include <string>

namespace sys {

// A folder private to this user for locks and local sockets, created with
// mode 0700 and returned with a trailing '/': $KORVANEL_RUNTIME_DIR when set
// (tests), else $XDG_RUNTIME_DIR/korvanel, else /tmp/korvanel-<uid>. Empty
// when it cannot be created or is not owned by this user with mode 0700.
std::string UserRuntimeFolder();

// Creates `folder` with mode 0700 when missing; true when it is a folder of
// this user that nobody else can use (a looser mode is tightened).
bool EnsurePrivateFolder(const std::string& folder);

} // namespace sys
