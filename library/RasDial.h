#pragma once

#include "library/Dial.h"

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

    ras::HRASCONN m_hrasconn = 0; // of our own dial; 0 after every hang-up
};
