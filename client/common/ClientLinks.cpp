#include "client/common/ClientLinks.h"

#include "platform/codepage/Codepage.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/system/ProgramFolder.h"

using namespace cp936::literals;

namespace links {
namespace {

constexpr std::size_t kMaxAddress = 512;

std::string Read(const char* key, const std::string& defaultValue)
{
    return profile::GetPrivateProfileString("Links", key, defaultValue, kMaxAddress,
                                            sys::ProgramFolder() + "Korvanel.ini");
}

} // namespace

std::string ConnectedAdPage()
{
    return Read("ConnectedAdPage", "http://www.quimbel.example/ad/online.html");
}

std::string LocalConnectedAdPage()
{
    return sys::ProgramFolder() + "ConnectedAD.html";
}

std::string MakerSite()
{
    return Read("MakerSite", "http://www.quimbel.example/");
}

std::string BroadbandPortal()
{
    return Read("BroadbandPortal", "http://nav.quimbel.example/");
}

std::string NetPhone()
{
    return Read("NetPhone", "http://phone.quimbel.example/index.html?from=korvanel");
}

std::string CompanyName()
{
    return Read("CompanyName", "岚桥科技有限公司"_gbk);
}

std::string SupportEmail()
{
    return Read("SupportEmail", "support@quimbel.example");
}

} // namespace links
