#pragma once

#include <QString>
#include <string>

// Renders the record window with rows and totals, the add dialog and the
// charts to PNG files in `dir`, over sample month files it writes into
// `recordFolder` (ending in '/'). The number of failures.
int SaveRecordScreens(const QString& dir, const std::string& recordFolder);
