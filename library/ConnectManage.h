#pragma once

#include "library/Dial.h"
#include "library/HalvexExport.h"

#include <atomic>
#include <memory>
#include <mutex>

// The client's one connection manager: holds the current dial object,
// ensures the default phone-book entry, reports its name to the login page
// and tells the network kind. The client serialises dial and hang-up; the
// manager only keeps its dial pointer consistent for the hang-up at exit,
// which runs outside that lock. CheckNet and CheckNetType may run from any
// thread.
class HALVEX_EXPORT CConnectManage
{
public:
    // Called with the entry name and the registered user data; the result
    // is not used.
    using EntryNameCallback = int (*)(char* name, void* data);

    CConnectManage();
    // Copies share the dial object; it lives until its last holder lets go.
    CConnectManage(const CConnectManage& other);
    CConnectManage& operator=(const CConnectManage& other);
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

    // The current dial object, valid until the manager replaces it.
    CDial* GetDial() const { return CurrentDial().get(); }
    int GetConnectType() const { return m_connectType.load(); }

private:
    // The hang-up at exit runs without the client's connection lock, maybe
    // while a dial is under way: each call holds the object it works on, so
    // replacing the current one never frees it under a running call.
    std::shared_ptr<CDial> CurrentDial() const;
    void InstallDial(std::shared_ptr<CDial> dial);

    mutable std::mutex m_dialMutex; // guards the pointer only, never a call
    std::shared_ptr<CDial> m_dial;  // null until the first SetConnectType / NewConnect
    std::atomic<int> m_connectType{0};
    EntryNameCallback m_entryNameCallback = nullptr;
    void* m_callbackData = nullptr;
};
