#include "platform/ras/LineBackend.h"

#include "platform/profile/PrivateProfile.h"
#include "platform/ras/LineFolder.h"

#include <algorithm>
#include <cctype>

namespace ras {

LineBackend ReadLineBackend(const std::string& iniPath)
{
    std::string value = profile::GetPrivateProfileString("Line", "Backend", "service", 16, iniPath);
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value == "pppd" ? LineBackend::Pppd : LineBackend::Service;
}

LineServiceClient::Options LineClientOptions(LineBackend backend)
{
    LineServiceClient::Options options;
    if (backend == LineBackend::Pppd) {
        options.folder = line::kSystemRunFolder;
        options.autoStart = false;
    }
    return options;
}

} // namespace ras
