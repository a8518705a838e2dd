#include "client/storage/CConfigXml.h"

#include "client/storage/IntegerReading.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/ProgramFolder.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

using namespace cp936::literals;

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";
constexpr std::string_view kRoot = "CONFIG";
constexpr std::string_view kUser = "User";
constexpr std::string_view kName = "NAME";
constexpr std::string_view kPassword = "PASSWORD";
constexpr std::string_view kLastUser = "LastUser";
constexpr std::string_view kSystemSet = "SystemSet";
constexpr std::string_view kSetTime = "SetTime";
constexpr std::string_view kSetType = "SetType";

using config_keys::SpecOf;

bool FlagOn(std::string_view text)
{
    return IntegerReading(text) != 0;
}

std::string_view FlagText(bool on)
{
    return on ? "1" : "0";
}

bool FlagReading(const ConfigKeySpec& spec, std::string_view text)
{
    if (spec.flag == ConfigKeySpec::Flag::ExactlyOne)
        return IntegerReading(text) == 1;
    return FlagOn(text);
}

} // namespace

CConfigXml::CConfigXml() : m_path(sys::ProgramFolder() + "config.xml")
{
    std::lock_guard lock(m_mutex);
    std::error_code error;
    if (std::filesystem::symlink_status(m_path, error).type() ==
        std::filesystem::file_type::not_found)
        CreateNewFile();
    else
        LoadExistingFile();
    for (const ConfigKeySpec& spec : config_keys::kTable)
        m_kept[config_keys::IndexOf(spec.key)] = FlagReading(spec, spec.defaultText);
    // In this order: readers add what is missing, and that fixes its place.
    ReadFlagKey(SpecOf(ConfigKey::MsgPop));
    ReadFlagKey(SpecOf(ConfigKey::Reconnect));
}

void CConfigXml::CreateNewFile()
{
    m_doc.ParseText(kDeclaration);
    m_doc.AppendElement(kRoot);
    m_doc.Descend();
    for (const ConfigKeySpec& spec : config_keys::kTable) {
        if (!spec.inNewFile)
            continue;
        m_doc.AppendElement(spec.name);
        m_doc.WriteText(spec.defaultText);
    }
    ToTopLevel();
    SaveLocked();
    // The file is to hold the users' password texts, whose key is no secret:
    // readable by its owner only. Later saves keep the mode.
    std::error_code ignored;
    std::filesystem::permissions(
        m_path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, ignored);
    // Whatever the load gives; when the save failed the built document stays.
    m_doc.LoadFile(m_path);
}

// A file that exists is never replaced by a fresh one. One that cannot be
// read at all (or is far too large to be a settings file) is not written
// either: the store then answers from an empty document in memory, because
// saving that would throw away everything the file holds.
void CConfigXml::LoadExistingFile()
{
    std::error_code error;
    bool regular = std::filesystem::is_regular_file(m_path, error);
    std::uintmax_t size = regular ? std::filesystem::file_size(m_path, error) : 0;
    if (!regular || error || size > kMaxFileBytes) {
        m_fileWritable = false;
        return;
    }
    bool parsed = m_doc.LoadFile(m_path);
    if (!parsed && size > 0 && m_doc.GetTextLength() == 0)
        m_fileWritable = false;
}

void CConfigXml::SaveLocked()
{
    if (m_fileWritable)
        m_doc.SaveFile(m_path);
}

void CConfigXml::ToTopLevel()
{
    while (m_doc.Ascend()) {
    }
    m_doc.RewindLevel();
}

// Into CONFIG, or at the top level of the document when there is none, with
// the next FindNext starting at the level's first element.
void CConfigXml::EnterConfig()
{
    ToTopLevel();
    if (m_doc.FindNext(kRoot))
        m_doc.Descend();
}

// Leaves the last element of that name at the main position.
bool CConfigXml::FindLast(std::string_view name)
{
    bool found = false;
    while (m_doc.FindNext(name))
        found = true;
    return found;
}

// Leaves the counting element of the key at the main position.
bool CConfigXml::FindKey(const ConfigKeySpec& spec)
{
    EnterConfig();
    if (spec.element == ConfigKeySpec::Element::Last)
        return FindLast(spec.name);
    return m_doc.FindNext(spec.name);
}

std::string CConfigXml::ReadKey(const ConfigKeySpec& spec)
{
    if (FindKey(spec)) {
        std::string text = m_doc.ReadText();
        ToTopLevel();
        return text;
    }
    if (!spec.addedWhenMissing) {
        ToTopLevel();
        return {};
    }
    m_doc.AppendElement(spec.name, spec.defaultText);
    ToTopLevel();
    SaveLocked();
    return std::string(spec.defaultText);
}

bool CConfigXml::ReadFlagKey(const ConfigKeySpec& spec)
{
    bool on = FlagReading(spec, ReadKey(spec));
    if (spec.memory != ConfigKeySpec::Memory::None)
        m_kept[config_keys::IndexOf(spec.key)] = on;
    return on;
}

void CConfigXml::WriteKey(const ConfigKeySpec& spec, std::string_view value)
{
    if (FindKey(spec))
        m_doc.WriteText(value);
    else
        m_doc.AppendElement(spec.name, value);
    ToTopLevel();
}

bool CConfigXml::GetFlag(ConfigKey key)
{
    std::lock_guard lock(m_mutex);
    return ReadFlagKey(SpecOf(key));
}

void CConfigXml::SetFlag(ConfigKey key, bool on)
{
    std::lock_guard lock(m_mutex);
    const ConfigKeySpec& spec = SpecOf(key);
    WriteKey(spec, FlagText(on));
    if (spec.memory != ConfigKeySpec::Memory::None)
        m_kept[config_keys::IndexOf(key)] = on;
    SaveLocked();
}

std::string CConfigXml::GetText(ConfigKey key)
{
    std::lock_guard lock(m_mutex);
    return ReadKey(SpecOf(key));
}

void CConfigXml::SetText(ConfigKey key, std::string_view text)
{
    std::lock_guard lock(m_mutex);
    WriteKey(SpecOf(key), text);
    SaveLocked();
}

int CConfigXml::GetNumber(ConfigKey key)
{
    return IntegerReading(GetText(key));
}

bool CConfigXml::IsOn(ConfigKey key) const
{
    std::lock_guard lock(m_mutex);
    return m_kept[config_keys::IndexOf(key)];
}

bool CConfigXml::GetRememberPassword()
{
    return GetFlag(ConfigKey::PasswordStatus);
}

void CConfigXml::SetRememberPassword(bool on)
{
    SetFlag(ConfigKey::PasswordStatus, on);
}

bool CConfigXml::GetAutoUpdate()
{
    return GetFlag(ConfigKey::UpdateSet);
}

void CConfigXml::SetAutoUpdate(bool on)
{
    SetFlag(ConfigKey::UpdateSet, on);
}

bool CConfigXml::GetStartUp()
{
    return GetFlag(ConfigKey::StartUp);
}

void CConfigXml::SetStartUp(bool on)
{
    SetFlag(ConfigKey::StartUp, on);
}

bool CConfigXml::GetAutoConnect()
{
    return GetFlag(ConfigKey::Autoconnect);
}

void CConfigXml::SetAutoConnect(bool on)
{
    SetFlag(ConfigKey::Autoconnect, on);
}

bool CConfigXml::GetAlwaysConnect()
{
    return GetFlag(ConfigKey::Alwaysconnect);
}

void CConfigXml::SetAlwaysConnect(bool on)
{
    SetFlag(ConfigKey::Alwaysconnect, on);
}

bool CConfigXml::GetReconnect()
{
    return GetFlag(ConfigKey::Reconnect);
}

void CConfigXml::SetReconnect(bool on)
{
    SetFlag(ConfigKey::Reconnect, on);
}

bool CConfigXml::GetMsgPop()
{
    return GetFlag(ConfigKey::MsgPop);
}

bool CConfigXml::IsReconnectOn() const
{
    return IsOn(ConfigKey::Reconnect);
}

bool CConfigXml::IsMsgPopOn() const
{
    return IsOn(ConfigKey::MsgPop);
}

bool CConfigXml::IsAutoUpdateOn() const
{
    return IsOn(ConfigKey::UpdateSet);
}

std::string CConfigXml::GetRedialIntervalText()
{
    std::string text = GetText(ConfigKey::RedialTimegrap);
    int seconds = IntegerReading(text);
    if (seconds > 59)
        return std::to_string(seconds / 60) + "分钟"_gbk;
    return text + "秒"_gbk;
}

std::string CConfigXml::GetRedialTimes()
{
    return GetText(ConfigKey::RedialTrytimes);
}

void CConfigXml::SetRedial(const std::string& intervalSeconds, int attempts)
{
    std::lock_guard lock(m_mutex);
    WriteKey(SpecOf(ConfigKey::RedialTimegrap), intervalSeconds);
    WriteKey(SpecOf(ConfigKey::RedialTrytimes), std::to_string(attempts));
    SaveLocked();
}

std::string CConfigXml::GetKeyPhrase()
{
    std::string phrase = GetText(ConfigKey::KeyPhrase);
    return phrase.empty() ? std::string(kDefaultKeyPhrase) : phrase;
}
void CConfigXml::ListUsers(const std::string& entry, std::vector<std::string>& names,
                           std::vector<std::string>& passwords)
{
    std::lock_guard lock(m_mutex);
    names.clear();
    passwords.clear();
    EnterConfig();
    if (m_doc.FindNext(entry)) {
        m_doc.Descend();
        while (m_doc.FindNext(kUser)) {
            names.push_back(m_doc.ReadAttribute(kName));
            passwords.push_back(m_doc.ReadAttribute(kPassword));
        }
    }
    ToTopLevel();
}

void CConfigXml::SaveUser(const std::string& entry, const std::string& password,
                          const std::string& name)
{
    std::lock_guard lock(m_mutex);
    EnterConfig();
    bool known = false;
    if (m_doc.FindNext(entry)) {
        m_doc.Descend();
        while (!known && m_doc.FindNext(kUser))
            known = m_doc.ReadAttribute(kName) == name;
    } else {
        m_doc.AppendElement(entry);
        m_doc.Descend();
    }
    if (!known) {
        // After the last User visited, or at the end of an entry without one.
        m_doc.AppendElement(kUser);
        m_doc.WriteAttribute(kName, name);
    }
    m_doc.WriteAttribute(kPassword, password);
    ToTopLevel();
    SaveLocked();
}

void CConfigXml::SaveLastUser(const std::string& password, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    EnterConfig();
    if (!m_doc.FindNext(kLastUser))
        m_doc.AppendElement(kLastUser);
    m_doc.Descend();
    bool written = false;
    while (m_doc.FindNext(kUser)) {
        m_doc.WriteAttribute(kName, name);
        m_doc.WriteAttribute(kPassword, password);
        written = true;
    }
    // A LastUser left without a User (edited by hand) gets one, or the last
    // user would never be remembered again.
    if (!written) {
        m_doc.AppendElement(kUser);
        m_doc.WriteAttribute(kName, name);
        m_doc.WriteAttribute(kPassword, password);
    }
    ToTopLevel();
    SaveLocked();
}

bool CConfigXml::LoadLastUser(std::vector<std::string>& names, std::vector<std::string>& passwords)
{
    std::lock_guard lock(m_mutex);
    EnterConfig();
    bool found = m_doc.FindNext(kLastUser);
    if (found) {
        m_doc.Descend();
        while (m_doc.FindNext(kUser)) {
            names.push_back(m_doc.ReadAttribute(kName));
            passwords.push_back(m_doc.ReadAttribute(kPassword));
        }
    }
    ToTopLevel();
    return found;
}

void CConfigXml::RemoveUsers(const std::string& entry, const std::vector<std::string>& names)
{
    const auto named = [&] {
        return std::find(names.begin(), names.end(), m_doc.ReadAttribute(kName)) != names.end();
    };
    std::lock_guard lock(m_mutex);
    bool removed = false;
    EnterConfig();
    if (m_doc.FindNext(entry)) {
        m_doc.Descend();
        while (m_doc.FindNext(kUser)) {
            if (named())
                removed = m_doc.DeleteCurrent() || removed;
        }
    }
    EnterConfig();
    if (m_doc.FindNext(kLastUser)) {
        m_doc.Descend();
        bool last = false;
        while (!last && m_doc.FindNext(kUser))
            last = named();
        m_doc.Ascend();
        if (last)
            removed = m_doc.DeleteCurrent() || removed;
    }
    ToTopLevel();
    if (removed)
        SaveLocked();
}

void CConfigXml::GetShutdownPlan(std::string& time, std::string& type)
{
    std::lock_guard lock(m_mutex);
    EnterConfig();
    if (m_doc.FindNext(kSystemSet)) {
        time = m_doc.ReadAttribute(kSetTime);
        type = m_doc.ReadAttribute(kSetType);
    }
    ToTopLevel();
}

void CConfigXml::SetShutdownPlan(const std::string& time, const std::string& type, bool enable)
{
    std::lock_guard lock(m_mutex);
    EnterConfig();
    if (enable) {
        // Delete and add again in the same place: after the element before
        // the old plan, or at the start of the level when it had none.
        bool atStart = false;
        if (m_doc.FindNext(kSystemSet)) {
            m_doc.DeleteCurrent();
            atStart = m_doc.GetMainPos() == 0;
        }
        if (atStart)
            m_doc.InsertElement(kSystemSet);
        else
            m_doc.AppendElement(kSystemSet);
        m_doc.WriteAttribute(kSetTime, time);
        m_doc.WriteAttribute(kSetType, type);
    }
    // Any further plan (a file edited by hand) would otherwise outlive a
    // cleared or replaced one.
    DeleteAllSystemSetsAfterMain();
    ToTopLevel();
    SaveLocked();
}

void CConfigXml::DeleteAllSystemSetsAfterMain()
{
    while (m_doc.FindNext(kSystemSet))
        m_doc.DeleteCurrent();
}

void CConfigXml::ClearShutdownPlan()
{
    SetShutdownPlan({}, {}, false);
}

void CConfigXml::Save()
{
    std::lock_guard lock(m_mutex);
    SaveLocked();
}

void CConfigXml::EditDocument(const std::function<bool(CXmlDoc&)>& edit)
{
    std::lock_guard lock(m_mutex);
    bool changed = edit(m_doc);
    ToTopLevel();
    if (changed)
        SaveLocked();
}
