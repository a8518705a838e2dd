#pragma once

#include "client/storage/CXmlDoc.h"
#include "client/storage/ConfigKeys.h"

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The client's settings file, config.xml in the program folder: the users
// with their stored passwords, the last user, the on/off settings and the
// scheduled shutdown. One instance lives as long as the process; the whole
// file is held in one CXmlDoc and every change is written back at once.
//
// Every operation holds one lock for its whole run (the store is used from
// the user-interface thread and the drop watcher) and leaves the document's
// cursor at the top level. Texts are CP936 byte strings.
class CConfigXml
{
public:
    // The key phrase of the password cipher when config.xml names none.
    static constexpr std::string_view kDefaultKeyPhrase = "travel orbit keys 6639";
    // A config.xml larger than this is not a settings file; it is left alone.
    static constexpr std::size_t kMaxFileBytes = 16u * 1024u * 1024u;

    // Loads program folder + "config.xml", creating it with the defaults when
    // there is none.
    CConfigXml();
    CConfigXml(const CConfigXml&) = delete;
    CConfigXml& operator=(const CConfigXml&) = delete;

    const std::string& GetPath() const { return m_path; }

    bool GetRememberPassword();
    void SetRememberPassword(bool on);
    bool GetAutoUpdate();
    void SetAutoUpdate(bool on);
    bool GetStartUp();
    void SetStartUp(bool on);
    bool GetAutoConnect();
    void SetAutoConnect(bool on);
    bool GetAlwaysConnect();
    void SetAlwaysConnect(bool on);
    bool GetReconnect();
    void SetReconnect(bool on);
    bool GetMsgPop();

    // The in-memory copies: Reconnect and MsgPop as read at construction (and
    // kept up to date by their reader and setter), UPDATESET once read.
    bool IsReconnectOn() const;
    bool IsMsgPopOn() const;
    bool IsAutoUpdateOn() const;

    // Any setting of the key table (ConfigKeys.h), read and written as the
    // table says: the flag's reading, the text as stored ("" when missing and
    // not added), its integer reading (as atoi, saturated at int's limits).
    bool GetFlag(ConfigKey key);
    void SetFlag(ConfigKey key, bool on);
    std::string GetText(ConfigKey key);
    void SetText(ConfigKey key, std::string_view text);
    int GetNumber(ConfigKey key);
    // The in-memory copy of a flag the table keeps there; its default's
    // reading before the first.
    bool IsOn(ConfigKey key) const;

    // "5秒", "1分钟": the redial pause for display; "秒" alone when missing.
    std::string GetRedialIntervalText();
    // The redial attempt count as stored; "" when missing.
    std::string GetRedialTimes();
    void SetRedial(const std::string& intervalSeconds, int attempts);

    // The key phrase of the password cipher: the text of KeyPhrase under
    // CONFIG, kDefaultKeyPhrase when that is missing or empty. Never added
    // to the file, so files without it keep their bytes and their meaning.
    std::string GetKeyPhrase();

    // The users below the entry element, in file order; empty lists when
    // there is no such element.
    void ListUsers(const std::string& entry, std::vector<std::string>& names,
                   std::vector<std::string>& passwords);
    // Stores a user's password text (cipher text, or "" when not remembered)
    // under the entry element, adding the user after the last one when new.
    void SaveUser(const std::string& entry, const std::string& password, const std::string& name);
    void SaveLastUser(const std::string& password, const std::string& name);
    // Appends the last user's name and password text to the lists; false
    // (lists untouched) when there is no LastUser.
    bool LoadLastUser(std::vector<std::string>& names, std::vector<std::string>& passwords);
    // Removes every User below the entry element whose name is one of
    // `names`, and the whole LastUser when it names one of them; saves when
    // anything was removed. Names no longer in the file are passed over.
    void RemoveUsers(const std::string& entry, const std::vector<std::string>& names);

    // The scheduled shutdown: time and action texts, left as they were when
    // none is planned.
    void GetShutdownPlan(std::string& time, std::string& type);
    // With enable, stores the plan in the place of the old one (or last);
    // without, removes it.
    void SetShutdownPlan(const std::string& time, const std::string& type, bool enable);
    void ClearShutdownPlan();

    // Writes the whole document to the file.
    void Save();

    // Runs `edit` on the document under the store's lock; the cursor is at
    // the top level, as every operation leaves it, and is put back there
    // afterwards. The file is saved when `edit` returns true. For the
    // user-management window, which edits the user list directly.
    void EditDocument(const std::function<bool(CXmlDoc&)>& edit);

private:
    void CreateNewFile();
    void LoadExistingFile();
    void SaveLocked();
    void ToTopLevel();
    void EnterConfig();
    bool FindLast(std::string_view name);
    bool FindKey(const ConfigKeySpec& spec);
    std::string ReadKey(const ConfigKeySpec& spec);
    bool ReadFlagKey(const ConfigKeySpec& spec);
    void WriteKey(const ConfigKeySpec& spec, std::string_view value);
    void DeleteAllSystemSetsAfterMain();

    mutable std::mutex m_mutex;
    CXmlDoc m_doc;
    std::string m_path;
    bool m_fileWritable = true; // false when an existing file could not be read
    std::array<bool, config_keys::kTable.size()> m_kept{};
};
