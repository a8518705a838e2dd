#pragma once

#include <ctime>
#include <string>

namespace records {

// The local wall clock that record times, month file names and the error
// log read. Tests replace it to stand on a month boundary or at a fixed
// second.
class ILocalClock
{
public:
    virtual ~ILocalClock() = default;
    virtual std::tm Now() const = 0;
};

// The machine's local time.
class SystemLocalClock : public ILocalClock
{
public:
    std::tm Now() const override;
};

// One process-wide system clock for callers that are not given another.
const ILocalClock& SystemClock();

// "%Y-%m-%d %H:%M:%S", the one time format of every file of the client.
std::string FormatLocalTime(const std::tm& time);

} // namespace records
