#pragma once

#include <string>

// The client's web addresses and the maker's contact data, settings of
// Korvanel.ini in the program folder ([Links]), each with a default of its
// own: the connected-state advertisement page, the maker's web site, the
// two further services of the services page, the company name and the
// support e-mail address. Texts are CP936.
namespace links {

std::string ConnectedAdPage();
// Our own connected page in the program folder, shown when the setting is
// empty or its page cannot be loaded.
std::string LocalConnectedAdPage();
std::string MakerSite();
std::string BroadbandPortal();
// Carries the query that tells the service which client calls.
std::string NetPhone();
std::string CompanyName();
std::string SupportEmail();

} // namespace links
