#pragma once

#include <string>

// The two web addresses of the client, settings of Korvanel.ini in the
// program folder ([Links]): the connected-state advertisement page and the
// maker's web site.
namespace links {

std::string ConnectedAdPage();
std::string MakerSite();

} // namespace links
