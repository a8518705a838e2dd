#pragma once

#include "client/diagnosis/DiagnosisFindings.h"
#include "client/diagnosis/DiagnosisInputs.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace sys {
class IMessageBox;
}

namespace diagnosis {

// The broadband probe: one synchronous run over the inputs that decides the
// card and driver links, the result text and the detail rows. With several
// cards the last card examined decides the states and the text; the rows of
// every card remain. Messages go to `messages`; the adapter read's memory
// line goes to `out`.
class BroadbandProbe
{
public:
    BroadbandProbe(IDiagnosisInputs& inputs, sys::IMessageBox& messages, std::ostream& out);

    // Updates `findings` in place: states and text stay when no card decides.
    void Run(DiagnosisFindings& findings);

    // "00-1A-2B-3C-4D-5E"; no bytes give an empty text.
    static std::string MacText(const std::vector<std::uint8_t>& bytes);

private:
    void ExamineCard(const net::PciNetCard& card, int number, std::string& cable,
                     DiagnosisFindings& findings);
    bool CardEnabled(const net::PciNetCard& card);
    void ExamineAdapters(std::string& cable, DiagnosisFindings& findings);
    void CheckPppoe(DiagnosisFindings& findings);
    void Tell(const std::string& text);

    IDiagnosisInputs& m_inputs;
    sys::IMessageBox& m_messages;
    std::ostream& m_out;
};

} // namespace diagnosis
