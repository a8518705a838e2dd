#pragma once

#include "platform/http/HttpGet.h"
#include "platform/http/Url.h"

#include <atomic>
#include <string>

namespace update {

// Names and value lengths of UpdateConfig.ini and the update list.
inline constexpr char kConfigFileName[] = "UpdateConfig.ini";
inline constexpr char kListFileName[] = "UpdateList.ini";
inline constexpr char kUpdaterFileName[] = "Brindle";
inline constexpr char kDownloadSuffix[] = ".upf";
inline constexpr char kDefaultInstalledVersion[] = "1.0";
inline constexpr char kDefaultOfferedVersion[] = "0.0";
inline constexpr std::size_t kBodyPiece = 2048;

// What UpdateConfig.ini says; each value cut to `valueSize` - 1 bytes.
struct UpdateConfig
{
    std::string version;
    std::string url;
};
UpdateConfig ReadUpdateConfig(const std::string& programFolder, std::size_t valueSize);

// The folder for temporary files, with a trailing '/': $TMPDIR when set,
// else this user's private runtime folder, else /tmp/.
std::string TempFolder();

// How fetching one URL into a file ended.
struct FetchResult
{
    enum Outcome
    {
        NotSent,     // the request could not be sent; errorText says why
        BadStatus,   // the server answered, not with 200; statusText holds the code
        WriteFailed, // the file could not be created
        BodyFailed,  // the body broke off or could not be written; errorText
                     // says why when the connection broke
        Done
    };
    Outcome outcome = NotSent;
    std::string errorText;  // CP936
    std::string statusText; // "404", "500", ...
};

// GET `url` (its service must be Http) with the 5000 ms connect time-out
// and, on status 200, copy the body into `path` (created or truncated).
FetchResult FetchToFile(const http::Url& url, const std::string& path,
                        const std::atomic<bool>* cancel = nullptr);

// Creates or truncates `path` for writing. A symbolic link, a non-regular
// file or a file of another user under that name is refused, so that
// nothing planted in a shared temporary folder can redirect or feed the
// write. -1 on failure.
int OpenForWriting(const std::string& path);

// Copies the rest of the body into `fd`, reading pieces of at most 2048
// bytes until a read returns nothing. False when writing failed or the
// body broke off.
bool CopyBody(http::HttpGet& request, int fd);

} // namespace update
