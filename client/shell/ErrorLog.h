#pragma once

#include "client/records/LocalClock.h"

#include <mutex>
#include <string>

// error.txt in the program folder: one line per failed dial, "time  status
// line" followed by CR LF, in CP936. The connect thread and the redial on
// the drop watcher both append, so appends are serialised.
class ErrorLog
{
public:
    // `path` empty means ProgramFolder() + "error.txt".
    explicit ErrorLog(const records::ILocalClock& clock = records::SystemClock(),
                      std::string path = {});

    // Creates the file empty when it does not exist; an existing file is
    // left untouched.
    bool CreateIfMissing() const;

    // Appends one line; a log that cannot be opened drops the line.
    bool Append(const std::string& statusLine);

    const std::string& Path() const { return m_path; }

private:
    const records::ILocalClock& m_clock;
    std::string m_path;
    std::mutex m_mutex;
};
