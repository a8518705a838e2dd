#pragma once

#include "ProcessControl.h"
#include "UpdaterView.h"
#include "platform/http/Url.h"
#include "platform/profile/ProfileText.h"
#include "platform/system/MessageBox.h"

#include <atomic>
#include <string>
#include <vector>

// The road of one update, from the check of the list to the restart of the
// client, without any window: the window runs Check() on its worker thread
// and shows what the view and the message box receive. A set `cancel`
// flag (the window closed) ends the road at the next step, leaving every
// file as it is at that moment.
class CUpdateRun
{
public:
    CUpdateRun(IUpdaterView& view, sys::IMessageBox& box, IProcessControl& processes,
               std::string programFolder, std::string tempFolder,
               const std::atomic<bool>* cancel = nullptr);

    // Reads UpdateConfig.ini from the program folder. False when its URL is
    // not an http URL; the program then shows "软件更新配置文件错误,更新失败!".
    bool ReadConfig();

    // Fetches the update list; when it offers a newer version, goes on with
    // DownloadAndInstall().
    void Check();

    // Downloads and verifies every listed file, then installs them.
    void DownloadAndInstall();

    // Downloads one file to `downloadPath` + ".upf" and compares its digest
    // with `md5`. One try.
    bool DownloadAndVerify(const std::string& url, const std::string& md5,
                           const std::string& downloadPath);

    // Ends the client when asked to, puts every downloaded file in place and
    // starts the client again.
    bool Install();

    // The installed version ReadConfig() found; CP936 as in the file.
    const std::string& InstalledVersion() const { return m_installedVersion; }

private:
    struct ListedFile
    {
        std::string url;          // CP936, as listed
        std::string md5;          // as listed
        std::string name;         // UTF-8 bare name
        std::string localDir;     // UTF-8, '/' separators
        std::string downloadPath; // program folder + name (without ".upf")
    };

    bool Cancelled() const { return m_cancel && m_cancel->load(); }
    void Status(const std::string& text);
    void Progress(int position);
    void InternetError(const std::string& text);
    bool ReadListedFile(int index, ListedFile& file) const;
    bool ListIsSafe(int count) const;
    bool DownloadWithRetries(const ListedFile& file);
    bool EndClient();
    bool InstallOne(const ListedFile& file);

    IUpdaterView& m_view;
    sys::IMessageBox& m_box;
    IProcessControl& m_processes;
    std::string m_programFolder;
    std::string m_tempFolder;
    const std::atomic<bool>* m_cancel;

    std::string m_installedVersion;
    std::string m_listUrl;
    http::Url m_url;
    profile::ProfileText m_list{std::string()};
    std::string m_clientFileName;
    bool m_restart = true;
    std::string m_offeredVersion;
    std::vector<ListedFile> m_files;
};

// Creates a folder with every missing parent; true when it exists after.
bool CreateFolderPath(const std::string& path);

// Copies `from` over `to` through a temporary file beside `to`, so that a
// failed copy never leaves half a file. The copy is writable by its owner;
// it keeps the permissions `to` had, and a new program (ELF or "#!") is
// executable.
bool CopyFileOver(const std::string& from, const std::string& to);
