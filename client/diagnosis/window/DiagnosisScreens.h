#pragma once

#include <QString>

// Renders the diagnosis window before a run, after a run (summary and
// detail view), the modem dialog and the access-concentrator page to PNG
// files in `dir`, on a recorded working machine. The number of failures.
int SaveDiagnosisScreens(const QString& dir);
