#include "Scenario.h"

#include <arpa/inet.h>
#include <charconv>
#include <sstream>

namespace fakepppd {

namespace {

bool IsAddress(const std::string& text)
{
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool ParseCount(const std::string& text, int max, int& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty() && value >= 0 && value <= max;
}

bool ParseUp(const std::vector<std::string>& words, Step& step)
{
    if (words.size() < 3 || words.size() > 5)
        return false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (!IsAddress(words[i]))
            return false;
    }
    step.kind = Step::Kind::Up;
    step.local = words[1];
    step.remote = words[2];
    step.dns1 = words.size() > 3 ? words[3] : std::string();
    step.dns2 = words.size() > 4 ? words[4] : std::string();
    return true;
}

bool ParseStep(const std::vector<std::string>& words, Step& step)
{
    const std::string& verb = words[0];
    if (verb == "up")
        return ParseUp(words, step);
    if (verb == "wait" || verb == "exit") {
        step.kind = verb == "wait" ? Step::Kind::Wait : Step::Kind::Exit;
        return words.size() == 2 &&
               ParseCount(words[1], verb == "wait" ? 3600000 : 255, step.number);
    }
    static const std::pair<const char*, Step::Kind> kBare[] = {
        {"stall", Step::Kind::Stall},
        {"padt", Step::Kind::Padt},
        {"no-ac", Step::Kind::NoAc},
        {"auth-fail", Step::Kind::AuthFail},
    };
    for (const auto& [name, kind] : kBare) {
        if (verb == name) {
            step.kind = kind;
            return words.size() == 1;
        }
    }
    return false;
}

} // namespace

bool ParseScenario(const std::string& text, std::vector<Step>& steps, std::string& error)
{
    steps.clear();
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream split(line.substr(0, line.find('#')));
        std::vector<std::string> words;
        for (std::string word; split >> word;)
            words.push_back(word);
        if (words.empty())
            continue;
        Step step;
        if (!ParseStep(words, step)) {
            error = "bad scenario line " + std::to_string(number) + ": " + line;
            return false;
        }
        steps.push_back(step);
    }
    return true;
}

std::vector<Step> DefaultScenario()
{
    Step up;
    up.kind = Step::Kind::Up;
    up.local = "10.0.0.2";
    up.remote = "10.0.0.1";
    return {up};
}

} // namespace fakepppd
