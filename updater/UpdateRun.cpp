#include "UpdateRun.h"

#include "FileMd5.h"
#include "ListSafety.h"
#include "client/update/UpdateFiles.h"
#include "client/update/UpdateVersion.h"
#include "platform/codepage/Codepage.h"
#include "platform/http/HttpGet.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace cp936::literals;

namespace {

// Buffer lengths the updater reads with.
constexpr std::size_t kShortValue = 128;
constexpr std::size_t kListValue = 256;
constexpr int kTries = 3;
constexpr int kKillAttempts = 5;
constexpr int kCopyTries = 3;
constexpr std::size_t kErrorTextSize = 1024;

bool Exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

std::string Numbered(const char* prefix, int i)
{
    return prefix + std::to_string(i);
}

bool LooksExecutable(const std::string& head)
{
    return head.rfind("\x7f"
                      "ELF",
                      0) == 0 ||
           head.rfind("#!", 0) == 0;
}

} // namespace

bool CreateFolderPath(const std::string& path)
{
    if (Exists(path))
        return true;
    if (path.empty())
        return false;
    std::string full = path.back() == '/' ? path : path + '/';
    for (std::size_t slash = full.find('/', 1); slash != std::string::npos;
         slash = full.find('/', slash + 1)) {
        std::string prefix = full.substr(0, slash);
        if (!Exists(prefix) && ::mkdir(prefix.c_str(), 0755) != 0)
            return false;
    }
    return true;
}

bool CopyFileOver(const std::string& from, const std::string& to)
{
    sys::UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0)
        return false;
    struct stat old
    {
    };
    bool hadTarget = ::stat(to.c_str(), &old) == 0;
    sys::AtomicFileWriter out(to);
    if (!out.IsOpen())
        return false;
    std::string head;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(in.Get(), buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (head.size() < 4)
            head.append(buffer, static_cast<std::size_t>(std::min<ssize_t>(n, 4)));
        if (!sys::WriteAll(out.Fd(), std::string_view(buffer, static_cast<std::size_t>(n))))
            return false;
    }
    mode_t mode =
        hadTarget ? (old.st_mode & 07777) | S_IWUSR : (LooksExecutable(head) ? 0755 : 0644);
    return out.Commit(mode);
}

CUpdateRun::CUpdateRun(IUpdaterView& view, sys::IMessageBox& box, IProcessControl& processes,
                       std::string programFolder, std::string tempFolder,
                       const std::atomic<bool>* cancel)
    : m_view(view), m_box(box), m_processes(processes), m_programFolder(std::move(programFolder)),
      m_tempFolder(std::move(tempFolder)), m_cancel(cancel)
{
}

void CUpdateRun::Status(const std::string& text)
{
    if (!Cancelled())
        m_view.SetStatus(text);
}

void CUpdateRun::Progress(int position)
{
    if (!Cancelled())
        m_view.SetProgress(position);
}

// An Internet error's text, cut as the window shows it, goes to the status
// label and into a message box.
void CUpdateRun::InternetError(const std::string& text)
{
    const std::string shown(cp936::CutToBytes(text, kErrorTextSize));
    Status(shown);
    m_box.Show(shown, "", sys::MbIcon::None, sys::MbButtons::Ok);
}

bool CUpdateRun::ReadConfig()
{
    update::UpdateConfig config = update::ReadUpdateConfig(m_programFolder, kShortValue);
    m_installedVersion = config.version;
    m_listUrl = config.url;
    return http::ParseUrl(m_listUrl, m_url) && m_url.service == http::Service::Http;
}

void CUpdateRun::Check()
{
    const std::string listPath = m_tempFolder + update::kListFileName;
    update::FetchResult fetched = update::FetchToFile(m_url, listPath, m_cancel);
    if (Cancelled())
        return;
    switch (fetched.outcome) {
    case update::FetchResult::NotSent:
        InternetError(fetched.errorText);
        return;
    case update::FetchResult::BodyFailed:
        // Half a list would read as no files and the default Reboot=1: the
        // client ended for nothing and the run reported as a success.
        if (fetched.errorText.empty()) {
            Status("获取升级列表文件失败！"_gbk);
            return;
        }
        InternetError(fetched.errorText);
        return;
    case update::FetchResult::BadStatus:
        Status(fetched.statusText == "404"
                   ? "获取升级列表文件失败，文件不存在！"_gbk
                   : "获取升级列表文件失败！错误码："_gbk + fetched.statusText);
        return;
    case update::FetchResult::WriteFailed:
        Status("获取升级列表文件失败！"_gbk);
        return;
    case update::FetchResult::Done:
        break;
    }
    std::string bytes;
    sys::ReadWholeFile(listPath, bytes);
    m_list = profile::ProfileText(std::move(bytes));
    m_clientFileName = m_list.GetString("SoftWare", "SoftwareName", "", kShortValue);
    m_restart = m_list.GetInt("SoftWare", "Reboot", 1) != 0;
    m_offeredVersion =
        m_list.GetString("Version", "Version", update::kDefaultOfferedVersion, kShortValue);
    if (!update::IsNewerVersion(m_offeredVersion, m_installedVersion)) {
        Status("您现在用的版本已是最新的！"_gbk);
        return;
    }
    Progress(10);
    Status("发现新的版本："_gbk + m_offeredVersion + " 正在下载..."_gbk);
    DownloadAndInstall();
}

bool CUpdateRun::ReadListedFile(int index, ListedFile& file) const
{
    file.url = m_list.GetString("UpdateFiles", Numbered("File", index), "", kListValue);
    std::string dir = m_list.GetString("UpdateDirs", Numbered("Dir", index), "", kListValue);
    file.md5 = m_list.GetString("MD5", Numbered("MD5", index), "", kListValue);
    file.name = cp936::ToUtf8(BareFileName(file.url));
    file.downloadPath = m_programFolder + file.name;
    return IsSafeFileName(file.name) && ToLocalDir(cp936::ToUtf8(dir), file.localDir);
}

// Every name and folder of the list is checked before anything is
// downloaded, so a list that would write outside the program folder
// installs nothing at all; everything else takes the normal road. Two
// files of one name would share one download and put the second file's
// bytes in the first one's place. A file without a name (a missing or
// empty entry) downloads nothing that could be installed.
bool CUpdateRun::ListIsSafe(int count) const
{
    if (m_restart && !IsSafeFileName(cp936::ToUtf8(m_clientFileName)))
        return false;
    std::set<std::string> names;
    for (int i = 1; i <= count; ++i) {
        ListedFile file;
        if (!ReadListedFile(i, file))
            return false;
        if (!file.name.empty() && !names.insert(file.name).second)
            return false;
    }
    return true;
}

void CUpdateRun::DownloadAndInstall()
{
    const int base = m_view.Progress();
    const int count = m_list.GetInt("FilesNum", "Num", 0);
    if (!ListIsSafe(count)) {
        Status("软件更新列表错误,更新失败!"_gbk);
        if (!Cancelled())
            m_box.Show("软件更新列表错误,更新失败!"_gbk, "", sys::MbIcon::Error,
                       sys::MbButtons::Ok);
        return;
    }
    int step = 0;
    if (count == 0) {
        for (int p = base; p < base + 80; ++p)
            Progress(p);
    } else {
        step = 80 / count;
    }
    m_files.clear();
    for (int i = 1; i <= count; ++i) {
        if (Cancelled())
            return;
        const int acc = i * step;
        Progress(base + acc / 4);
        ListedFile file;
        ReadListedFile(i, file);
        m_files.push_back(file);
        Progress(base + acc / 3);
        if (!DownloadWithRetries(file))
            return;
        Progress(base + acc);
    }
    if (Cancelled())
        return;
    Status("文件更新列表下载完毕,准备更新..."_gbk);
    Progress(95);
    if (Install()) {
        Progress(100);
        Status("文件更新完毕，更新成功"_gbk);
    } else {
        Progress(95);
        Status("文件更新未成功"_gbk);
    }
}

bool CUpdateRun::DownloadWithRetries(const ListedFile& file)
{
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        if (attempt > 1)
            Status("文件校验错误,重新下载..."_gbk);
        if (DownloadAndVerify(file.url, file.md5, file.downloadPath))
            return true;
        if (Cancelled())
            return false;
    }
    Status("文件校验错误,更新失败..."_gbk);
    return false;
}

bool CUpdateRun::DownloadAndVerify(const std::string& url, const std::string& md5,
                                   const std::string& downloadPath)
{
    http::Url parsed;
    if (!http::ParseUrl(url, parsed) || parsed.service != http::Service::Http) {
        m_box.Show("软件更新列表错误,更新失败!"_gbk, "", sys::MbIcon::Error, sys::MbButtons::Ok);
        return false;
    }
    http::HttpGet request(std::chrono::milliseconds(5000), m_cancel);
    if (!request.Send(parsed.server, parsed.port, parsed.object)) {
        if (Cancelled())
            return false;
        InternetError(request.ErrorText());
        return false;
    }
    Status("正在下载文件："_gbk + parsed.object + "...");
    const std::string code = request.StatusCodeText();
    if (std::atoi(code.c_str()) != 200) {
        Status("下载升级列表文件失败！错误码："_gbk + code);
        return false;
    }
    const std::string upf = downloadPath + update::kDownloadSuffix;
    sys::UniqueFd file(update::OpenForWriting(upf));
    if (file.Get() < 0) {
        m_box.Show("写文件"_gbk + cp936::FromUtf8(downloadPath) +
                       "错误！\n文件正在使用中，请先关闭程序！"_gbk,
                   "", sys::MbIcon::Error, sys::MbButtons::Ok);
        return false;
    }
    update::CopyBody(request, file.Get());
    file.Close();
    if (Cancelled())
        return false;
    // A digest that could not be computed matches nothing, not even a
    // missing one.
    const std::optional<std::string> digest = Md5OfFile(upf);
    return digest && *digest == md5;
}

bool CUpdateRun::EndClient()
{
    const std::string name = cp936::ToUtf8(m_clientFileName);
    std::vector<int> found = m_processes.Find(name);
    for (int attempt = 0; !found.empty(); ++attempt) {
        if (attempt == kKillAttempts) {
            m_box.Show("应用程序进程未完全退出，请手动退出！"_gbk, "提示"_gbk, sys::MbIcon::Warning,
                       sys::MbButtons::Ok);
            return false;
        }
        m_processes.Kill(found.front());
        m_processes.Pause(std::chrono::milliseconds(100));
        found = m_processes.Find(name);
    }
    return true;
}

bool CUpdateRun::InstallOne(const ListedFile& file)
{
    const std::string folder = m_programFolder + file.localDir;
    const std::string target = folder + file.name;
    if (!Exists(folder) && !CreateFolderPath(folder)) {
        m_box.Show(cp936::FromUtf8(folder), "更新失败"_gbk, sys::MbIcon::Error, sys::MbButtons::Ok);
        return false;
    }
    struct stat st
    {
    };
    if (::lstat(target.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode))
            ::chmod(target.c_str(), (st.st_mode & 07777) | S_IWUSR);
    }
    const std::string upf = file.downloadPath + update::kDownloadSuffix;
    bool copied = false;
    for (int attempt = 0; attempt < kCopyTries && !copied; ++attempt) {
        if (attempt > 0)
            m_processes.Pause(std::chrono::milliseconds(200));
        copied = CopyFileOver(upf, target);
    }
    if (!copied)
        return false;
    ::chmod(upf.c_str(), 0644);
    ::unlink(upf.c_str());
    return true;
}

bool CUpdateRun::Install()
{
    if (m_restart && !EndClient())
        return false;
    for (const ListedFile& file : m_files) {
        if (Cancelled() || !InstallOne(file))
            return false;
    }
    if (m_restart && !m_clientFileName.empty())
        m_processes.Start(m_programFolder + cp936::ToUtf8(m_clientFileName));
    return true;
}
