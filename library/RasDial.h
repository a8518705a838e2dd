#pragma once

#include "library/Dial.h"

#include <atomic>

// Dials and hangs up the default entry through the remote-access service
// and remembers the handle of its own dial.
class CRasDial final : public CDial
{
public:
    int QueryState() override;
    int Dial() override;
    int HangUp() override;
    void SetHrasconn(ras::HRASCONN conn) override;

private:
    void DialFailed(ras::RasService& service, std::uint32_t error);
    void DialSucceeded(ras::RasService& service);
    // Hangs up the remembered handle, if any, waits until it is gone and
    // forgets it.
    void HangUpOwn(ras::RasService& service);

    // Of our own dial; 0 after every hang-up. The hang-up at exit may read it
    // while a dial of this object is still running.
    std::atomic<ras::HRASCONN> m_hrasconn{0};
};
