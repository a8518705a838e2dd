#pragma once

#include "client/diagnosis/DiagnosisFindings.h"

#include <string>
#include <vector>

namespace diagnosis {

struct DetailColumn
{
    const char* key;   // name in the JSON report
    const char* title; // UTF-8
    int width;         // pixels
};

// One detail page of the diagnosis window: tab title, columns and the rows
// of the last run (CP936), as the window and the command-line view show it.
struct DetailPage
{
    const char* key;   // name in the JSON report
    const char* title; // UTF-8
    std::vector<DetailColumn> columns;
    bool movableColumns = false;
    std::vector<std::vector<std::string>> rows;
};

// The pages in tab order: driver, device, interface, PPPoE device, and the
// access concentrators.
std::vector<DetailPage> DetailPages(const DiagnosisFindings& findings);

} // namespace diagnosis
