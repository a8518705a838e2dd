#include "client/shell/window/ClientLinks.h"

#include "platform/profile/PrivateProfile.h"
#include "platform/system/ProgramFolder.h"

namespace links {
namespace {

constexpr std::size_t kMaxAddress = 512;

std::string Read(const char* key, const char* defaultValue)
{
    return profile::GetPrivateProfileString("Links", key, defaultValue, kMaxAddress,
                                            sys::ProgramFolder() + "Korvanel.ini");
}

} // namespace

std::string ConnectedAdPage()
{
    return Read("ConnectedAdPage", "http://www.quimbel.example/ad/online.html");
}

std::string MakerSite()
{
    return Read("MakerSite", "http://www.quimbel.example/");
}

} // namespace links
