#pragma once

#include <QString>
#include <functional>
#include <string>

class QWidget;

// Screenshots of the panel and the side pages (scripts/screenshots.sh).

// Writes a Settings.ini with a few groups of shortcuts to files it makes in
// the program folder `folder` (ending with '/'), before the main window
// starts.
void PreparePanelScreens(const std::string& folder);

// Renders the panel in the large and the small view, its context menu, the
// three add dialogs and the two side pages of `main` to PNG files in `dir`;
// `showTab` selects a tab of the main window. The number of failures.
int SavePanelScreens(QWidget& main, const std::function<void(int)>& showTab, const QString& dir);
