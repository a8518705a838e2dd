#pragma once

// The slots of the client's main window that the dial library writes into.
// The main window implements it on the user-interface thread; tests record
// the calls. Texts are CP936.
class IStatusSink
{
public:
    enum TextId
    {
        kIpAddress = 1013,
        kConnectionName = 1014,
        kNetworkState = 1015,
        kStatusLine = 1016
    };
    enum ButtonId
    {
        kConnectButton = 32781,
        kDisconnectButton = 32782
    };

    virtual ~IStatusSink() = default;
    virtual void SetText(int id, const char* text) = 0;
    virtual void SetCtrlEnable(int command, int enable) = 0;
    virtual void SetMenuEnable(int popup, unsigned position) = 0;
    virtual void SetMenuDisable(int popup, unsigned position) = 0;
    // Runs the user-interface work queued meanwhile; the hang-up poll calls
    // it so that a hang-up on the user-interface thread cannot deadlock.
    virtual void DispatchPendingWork() {}
};
