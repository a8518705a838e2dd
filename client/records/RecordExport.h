#pragma once

#include "client/records/RecordQuery.h"

#include <string>
#include <vector>

namespace records {

// The export file of the listed rows: per row the eight cells, tab
// separated, ending in CR LF, no header; UTF-8, the desktop's text encoding.
std::string ExportText(const std::vector<RecordRow>& rows);

// Replaces the file at `path` with ExportText(rows) as a whole; false (the
// old file untouched) when it cannot be written.
bool ExportRows(const std::string& path, const std::vector<RecordRow>& rows);

} // namespace records
