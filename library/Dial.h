#pragma once

#include "library/HalvexExport.h"
#include "platform/ras/RasApi.h"

#include <array>
#include <cstddef>

// One dial's account (user name, password, entry name) and the status
// operations through which the library writes into the client's main
// window. The status operations and CheckNet use no member, so they are
// static: the manager calls CheckNet without a dial object.
class HALVEX_EXPORT CDial
{
public:
    static constexpr std::size_t kUserNameSize = 50;   // bytes, with the terminator
    static constexpr std::size_t kPasswordSize = 50;   // bytes, with the terminator
    static constexpr std::size_t kEntryNameSize = 100; // bytes, with the terminator

    CDial();
    CDial(const CDial& other) = default;
    CDial& operator=(const CDial& other) = default;
    virtual ~CDial();

    // 1 when the first remote-access connection of the system is connected.
    virtual int QueryState() = 0;
    // Synchronous: 1 connected, 0 failed.
    virtual int Dial() = 0;
    // Synchronous; the network kind afterwards.
    virtual int HangUp() = 0;
    // Overwrites the remembered connection handle without hanging up.
    virtual void SetHrasconn(ras::HRASCONN conn) = 0;

    // Each non-null argument replaces its field, cut to fit without
    // splitting a two-byte character.
    void SetUserInfo(const char* user, const char* password);
    void SetEntryName(const char* entry);

    const char* UserName() const { return m_userName.data(); }
    const char* Password() const { return m_password.data(); }
    const char* EntryName() const { return m_entryName.data(); }

    // Refreshes the address, connection name and network state labels from
    // the connections of the default entry; returns the network kind.
    static int CheckNet();
    // Sets text slot `id` of the main window; always 0.
    static int SetText(int id, const char* text);
    // Enables (low 16 bits of `enable` non-zero) or disables a toolbar button.
    static void SetCtrlEnable(int command, int enable);
    static void SetMenuEnable(int popup, unsigned position);
    static void SetMenuDisable(int popup, unsigned position);

protected:
    std::array<char, kUserNameSize> m_userName;
    std::array<char, kPasswordSize> m_password;
    std::array<char, kEntryNameSize> m_entryName;
};
