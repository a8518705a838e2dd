#include "platform/ras/LineServiceClient.h"
#include "platform/ras/RasApi.h"
#include "services/LineEngine.h"

#include <gtest/gtest.h>

namespace {

using namespace ras;
using lined::LineEngine;

TEST(RasBackend, ReplacedAndRestored)
{
    auto engine = std::make_shared<LineEngine>();
    SetRasService(engine);
    EXPECT_EQ(&Ras(), engine.get());
    std::vector<RasDevInfo> devices;
    ASSERT_EQ(Ras().EnumDevices(devices), kSuccess);
    EXPECT_EQ(devices.size(), 1u);

    RasService& held = Ras();
    SetRasService(std::make_shared<LineEngine>());
    EXPECT_NE(&Ras(), engine.get());
    engine.reset();
    // A reference handed out earlier stays usable after the switch.
    EXPECT_EQ(held.EnumDevices(devices), kSuccess);

    // Null brings back the line-service client, always the same one.
    SetRasService(nullptr);
    RasService* standard = &Ras();
    EXPECT_NE(dynamic_cast<LineServiceClient*>(standard), nullptr);
    SetRasService(std::make_shared<LineEngine>());
    SetRasService(nullptr);
    EXPECT_EQ(&Ras(), standard);
}

} // namespace
