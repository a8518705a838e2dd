#include "services/pppd/PppdExitStatus.h"

#include "platform/ras/RasApi.h"

#include <gtest/gtest.h>

using namespace pppd;

TEST(PppdExitStatus, EveryStatusWhileDialling)
{
    struct Case
    {
        int status;
        std::uint32_t error;
    };
    const Case cases[] = {
        {0, ras::kErrorNoAnswer},
        {1, ras::kErrorRasmanCannotInitialize},
        {2, ras::kErrorInvalidParameter},
        {3, ras::kErrorRasmanCannotInitialize},
        {4, ras::kErrorRasmanCannotInitialize},
        {5, ras::kErrorUserDisconnection},
        {6, ras::kErrorPortNotAvailable},
        {7, ras::kErrorPortNotAvailable},
        {8, ras::kErrorNoAnswer},
        {9, ras::kErrorNoAnswer},
        {10, ras::kErrorNoAnswer},
        {11, ras::kErrorAuthenticationFailure},
        {12, ras::kErrorNoAnswer},
        {13, ras::kErrorNoAnswer},
        {14, ras::kErrorNoAnswer},
        {15, ras::kErrorNoAnswer},
        {16, ras::kErrorNoAnswer},
        {17, ras::kErrorNoAnswer},
        {18, ras::kErrorNoAnswer},
        {19, ras::kErrorAuthenticationFailure},
        {20, ras::kErrorNoAnswer},
        {-1, ras::kErrorNoAnswer},
        {255, ras::kErrorNoAnswer},
    };
    const std::string plainLog = "Plugin rp-pppoe.so loaded.\nTimeout waiting for PADO packets\n";
    for (const Case& c : cases) {
        EXPECT_EQ(DialErrorForExit(c.status, plainLog), c.error) << "status " << c.status;
        EXPECT_EQ(DialError(DialEnd::Exited, c.status, ""), c.error) << "status " << c.status;
    }
}

TEST(PppdExitStatus, HangupAfterRefusedLoginIsAuthenticationFailure)
{
    struct Case
    {
        const char* log;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"PAP authentication failed\nModem hangup\n", ras::kErrorAuthenticationFailure},
        {"CHAP authentication failed: bad secret\n", ras::kErrorAuthenticationFailure},
        {"MS-CHAP authentication failed: E=691 R=1\n", ras::kErrorAuthenticationFailure},
        {"PAP authentication succeeded\nModem hangup\n", ras::kErrorNoAnswer},
        {"Connection terminated.\n", ras::kErrorNoAnswer},
        {"", ras::kErrorNoAnswer},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialErrorForExit(16, c.log), c.error) << c.log;
    // Only the hang-up status is refined by the log.
    EXPECT_EQ(DialErrorForExit(15, "PAP authentication failed\n"), ras::kErrorNoAnswer);
    EXPECT_EQ(DialErrorForExit(1, "CHAP authentication failed\n"),
              ras::kErrorRasmanCannotInitialize);
}

TEST(PppdExitStatus, HangUpWeAskedForAndBackstop)
{
    for (const int status : {0, 5, 11, 16, 19}) {
        EXPECT_EQ(DialError(DialEnd::HangUpAsked, status, "PAP authentication failed"),
                  ras::kErrorUserDisconnection);
        EXPECT_EQ(DialError(DialEnd::Backstop, status, "PAP authentication failed"),
                  ras::kErrorNoAnswer);
    }
}
