#pragma once

#include <string>

namespace ras::line {

// The line service's private folder with a trailing '/': $KORVANEL_LINE_DIR
// when set (tests keep their own service there), else the user's runtime
// folder. Created with mode 0700 and refused (empty) when another user owns
// it or others may enter it.
std::string ServiceFolder();

// Names inside that folder.
std::string SocketPath(const std::string& folder);      // the service listens here
std::string StatePath(const std::string& folder);       // phone book, accounts, settings
std::string ServiceLockPath(const std::string& folder); // held by the running service
std::string StartLockPath(const std::string& folder);   // serialises starters
std::string LogPath(const std::string& folder);         // the service's log

// The system service (the one that dials real lines with pppd): its socket
// and lock, its state and log, and the group it serves besides root.
constexpr const char* kSystemRunFolder = "/run/korvanel/";
constexpr const char* kSystemStateFolder = "/var/lib/korvanel/";
constexpr const char* kSystemGroup = "netdev";

// The service program's file name in the program folder.
constexpr const char* kServiceProgram = "korvanel-lined";

} // namespace ras::line
