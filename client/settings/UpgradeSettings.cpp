#include "client/settings/UpgradeSettings.h"

#include "client/storage/CConfigXml.h"

namespace settings {

int UpgradeSettings::Open()
{
    m_stored = m_config.GetFlag(ConfigKey::UpdateSet) ? kAutomatic : kByHand;
    return m_stored;
}

void UpgradeSettings::Apply(int shown)
{
    if (shown == m_stored)
        return;
    m_config.SetFlag(ConfigKey::UpdateSet, shown == kAutomatic);
    m_stored = shown;
}

} // namespace settings
