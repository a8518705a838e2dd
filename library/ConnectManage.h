#pragma once

#include "library/Dial.h"
#include "library/HalvexExport.h"

#include <memory>

// The client's one connection manager: holds the current dial object,
// ensures the default phone-book entry, reports its name to the login page
// and tells the network kind. No lock of its own: the client serialises
// dial and hang-up; CheckNet and CheckNetType may run from any thread.
class HALVEX_EXPORT CConnectManage
{
public:
    // Called with the entry name and the registered user data; the result
    // is not used.
    using EntryNameCallback = int (*)(char* name, void* data);

    CConnectManage();
    // Copies share the dial object; it lives until its last holder lets go.
    CConnectManage(const CConnectManage& other) = default;
    CConnectManage& operator=(const CConnectManage& other) = default;
    virtual ~CConnectManage();

    // Releases the current dial object, then NewConnect(type).
    void SetConnectType(int type);
    // 1: a fresh CRasDial, 2: a fresh CLanDial, other: keeps the current
    // object. Records the type in every case.
    void NewConnect(int type);
    // Copies each non-null argument into the dial object; nothing without one.
    void SetConnectInfo(const char* user, const char* password, const char* entry);
    int Connect();
    int GetConnectState();
    // Refreshes the labels, re-creates the dial object for the network kind
    // and hangs up through it.
    void Close();
    int CheckNet();
    int CheckNetType();
    // Registers the first callback and the first user data; reports `name`
    // when one is given and a callback is registered.
    void InsertEntryName(EntryNameCallback callback, const char* name, void* data);
    // Creates the default entry when it is missing, then reports its name.
    void EnumEntry();
    // 1 when the entry was written; 0 after a message.
    int CreateDefaultEntry();
    // The dial object forgets its handle without hanging up.
    void SetHrasconnNull();

    CDial* GetDial() const { return m_dial.get(); }
    int GetConnectType() const { return m_connectType; }

private:
    std::shared_ptr<CDial> m_dial; // null until the first SetConnectType / NewConnect
    int m_connectType = 0;
    EntryNameCallback m_entryNameCallback = nullptr;
    void* m_callbackData = nullptr;
};
