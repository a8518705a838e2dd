#pragma once

#include <ctime>
#include <string>

namespace records {

// Program folder + "data/": config-independent data of the client.
std::string DataFolder();

// Data folder + "record/": one XML file per calendar month.
std::string RecordFolder();

// "2024-03.xml" for March 2024: four-digit year, two-digit month.
std::string MonthFileName(int year, int month);

// The month file for a local time, inside `folder` (which ends with '/').
std::string MonthFilePath(const std::string& folder, const std::tm& time);

} // namespace records
