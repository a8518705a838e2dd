#pragma once

#include "client/diagnosis/ConcentratorProbe.h"
#include "platform/net/PppoeDiscovery.h"

#include <string>

// The line format in which korvanel-pppoe-probe reports its findings and the
// client reads them, one line per finding, fields separated by tabs, text
// bytes below 0x20, 0x7f, '%' and ',' written as %XX:
//   pado <TAB> interface <TAB> MAC <TAB> microseconds <TAB> AC-Name <TAB> service,service...
//   error <TAB> reason
//   done <TAB> number of answers
namespace diagnosis {

// Exit status of the probe when no interface could send its PADI.
inline constexpr int kProbeCouldNotRun = 2;

std::string AnswerLine(const net::pppoe::Answer& answer);
std::string ErrorLine(const std::string& reason);
std::string DoneLine(std::size_t answers);

// The outcome from the probe's output and exit status. Texts become CP936;
// damaged lines are skipped.
ConcentratorOutcome ReadProbeOutput(const std::string& output, int exitStatus);

std::string EscapeField(const std::string& bytes);
std::string UnescapeField(const std::string& text);

} // namespace diagnosis
