/*
 * Joins paths by plain concatenation, so a folder passed in must already end with '/'.
 */
#include "client/records/RecordPaths.h"

#include "platform/system/ProgramFolder.h"

#include <cstdio>

namespace records {

std::string DataFolder()
{
    return sys::ProgramFolder() + "data/";
}

std::string RecordFolder()
{
    return DataFolder() + "record/";
}

std::string MonthFileName(int year, int month)
{
    char name[32] = {};
    std::snprintf(name, sizeof name, "%04d-%02d.xml", year, month);
    return name;
}

std::string MonthFilePath(const std::string& folder, const std::tm& time)
{
    // tm counts years from 1900 and months from 0: 124 and 2 give "2024-03.xml".
    return folder + MonthFileName(time.tm_year + 1900, time.tm_mon + 1);
}

} // namespace records
