#pragma once

#include "client/panel/PanelShell.h"

#include <functional>
#include <string>
#include <vector>

namespace sys {
class IOpener;
}

// Opens an item as the Linux desktop would: an executable file is started
// with the item's parameters in its working folder, a launcher (.desktop)
// runs its Exec line in its Path (a Link launcher opens its URL), anything
// else (a document, a folder, a web address) goes to the desktop's opener.
// False when nothing could be started, or for a path that does not exist.
class ShortcutOpener : public IItemOpener
{
public:
    // Starts a program with arguments in a folder (UTF-8).
    using StartFunction =
        std::function<bool(const std::string& program, const std::vector<std::string>& args,
                           const std::string& folder)>;

    // `opener` takes UTF-8 paths and addresses; `start` is sys::StartProgram
    // unless given.
    explicit ShortcutOpener(sys::IOpener& opener, StartFunction start = nullptr);

    bool Open(const CBarItem& item) override;

private:
    bool StartLauncher(const std::string& path);

    sys::IOpener& m_opener;
    StartFunction m_start;
};
