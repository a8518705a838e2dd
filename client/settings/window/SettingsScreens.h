#pragma once

#include <QString>

class CConfigXml;

// Renders the settings window with each of its four pages, and the refusal
// of a shutdown time that has passed, to PNG files in `dir`; the autostart
// folder is one of `scratch` and the proxy a fixed one, so nothing of the
// desktop changes. The number of failures.
int SaveSettingsScreens(const QString& dir, const QString& scratch, CConfigXml& config);
