#include "client/records/RecordExport.h"

#include "platform/codepage/Codepage.h"
#include "platform/system/AtomicFile.h"

namespace records {

std::string ExportText(const std::vector<RecordRow>& rows)
{
    std::string text;
    for (const RecordRow& row : rows) {
        for (int column = 0; column < RecordRow::kColumns; ++column) {
            text += row.Cell(column);
            text += column + 1 < RecordRow::kColumns ? "\t" : "\r\n";
        }
    }
    return cp936::ToUtf8(text);
}

bool ExportRows(const std::string& path, const std::vector<RecordRow>& rows)
{
    return sys::WriteFileAtomically(path, ExportText(rows));
}

} // namespace records
