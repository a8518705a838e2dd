#pragma once

#include "client/diagnosis/DiagnosisFindings.h"

#include <string>
#include <vector>

namespace diagnosis {

// The findings of a run for people (plain text) and for scripts (JSON), in
// UTF-8: the link states, the result text, the messages shown during the
// run (CP936 in `messages`) and the rows of every detail page.
std::string ReportText(const DiagnosisFindings& findings, const std::vector<std::string>& messages);
std::string ReportJson(const DiagnosisFindings& findings, const std::vector<std::string>& messages);

// "neutral", "working" or "fault".
const char* LinkStateName(LinkState state);

} // namespace diagnosis
