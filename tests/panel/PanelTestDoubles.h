#pragma once

#include "client/panel/BarNotify.h"
#include "client/panel/PanelShell.h"
#include "client/panel/ShortcutPanel.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/MessageBox.h"
#include "platform/system/Opener.h"
#include "tests/support/RecordingMessageBox.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace paneltest {

// A bar's owner that records every notice and answers with `answer`.
class RecordingBarOwner : public IBarOwner
{
public:
    int answer = 1;
    std::vector<BarNotice> notices;
    int OnBarNotify(const BarNotice& notice) override
    {
        notices.push_back(notice);
        return answer;
    }
};

// Icons for paths that exist (or are listed), numbered as the page numbers
// them: one new index per icon handed out.
class FakeIcons : public IShellIcons
{
public:
    std::set<std::string> without; // paths that yield no icon although they exist
    std::set<std::string> extra;   // paths that yield one although they do not exist
    int next = 0;

    IconIndex IconFor(std::string_view requested) override
    {
        const std::string path(requested);
        asked.push_back(path);
        if (without.count(path) != 0)
            return std::nullopt;
        if (extra.count(path) == 0 && !std::filesystem::exists(cp936::ToUtf8(path)))
            return std::nullopt;
        return next++;
    }
    int WebPageIcon() override { return next++; }

    std::vector<std::string> asked;
};

class FakeLinks : public IShellLinks
{
public:
    std::map<std::string, std::string> links;
    std::string Resolve(const std::string& path) override
    {
        auto it = links.find(path);
        return it == links.end() ? std::string() : it->second;
    }
};

class FakeDrives : public IDriveList
{
public:
    std::vector<std::string> drives = {"/"};
    std::string floppy;
    std::vector<std::string> Drives() override { return drives; }
    std::string Floppy() override { return floppy; }
};

class RecordingOpener : public IItemOpener
{
public:
    bool result = true;
    std::vector<CBarItem> opened;
    bool Open(const CBarItem& item) override
    {
        opened.push_back(item);
        return result;
    }
};

// The desktop's opener, recorded (UTF-8 targets).
class RecordingDesktop : public sys::IOpener
{
public:
    bool result = true;
    std::vector<std::string> opened;
    bool Open(const std::string& target) override
    {
        opened.push_back(target);
        return result;
    }
};

// The page's window: dialogs answer with what the test put in.
class ScriptedView : public IShortcutPageView
{
public:
    std::optional<std::string> group;
    std::optional<std::string> file;
    std::optional<WebPageInput> webPage;
    std::vector<BarHit> labelEdits;
    int redraws = 0;

    std::optional<std::string> RunAddGroup() override { return group; }
    std::optional<std::string> RunAddFile() override { return file; }
    std::optional<WebPageInput> RunAddWebPage() override { return webPage; }
    void BeginLabelEdit(const BarHit& hit) override { labelEdits.push_back(hit); }
    void Redraw() override { ++redraws; }
};

// A temporary folder removed afterwards; paths end without '/'.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvanel-panel-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name, const std::string& bytes = "") const
    {
        std::string path = m_path + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Folder(const std::string& name) const
    {
        std::string path = m_path + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    }

private:
    std::string m_path;
};

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A panel over fakes with its Settings.ini in a temporary folder.
struct PanelFixture
{
    TempFolder dir;
    FakeIcons icons;
    FakeLinks links;
    FakeDrives drives;
    RecordingOpener opener;
    RecordingMessageBox messages;
    ScriptedView view;
    std::string settings = dir.Path() + "/Settings.ini";
    ShortcutPanel panel{{icons, links, drives, opener, messages}, view, settings};

    std::vector<std::string> Labels() const
    {
        std::vector<std::string> labels;
        const OutBarModel& bar = panel.Bar();
        for (int i = 0; i < bar.ItemCount(); ++i)
            labels.emplace_back(bar.Item(i).label);
        return labels;
    }
};

} // namespace paneltest
