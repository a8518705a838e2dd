#pragma once

#include "client/panel/window/PanelDialog.h"

#include <functional>
#include <optional>

class QLineEdit;
class QRadioButton;

// "增加文件": a file or a folder chosen with the desktop's dialogs into a
// read-only field; OK needs a path. Neither Enter nor Escape closes it.
class CAddFileDlg : public PanelDialog
{
    Q_OBJECT
public:
    // What browsing chose: a local path (UTF-8), or a URL that is no local
    // path; nothing when cancelled.
    struct Choice
    {
        QString path;
        bool local = true;
    };
    using Browser = std::function<std::optional<Choice>(QWidget* parent, bool folder)>;

    CAddFileDlg(sys::IMessageBox& messages, QWidget* parent = nullptr);

    // Replaces the desktop's dialogs (tests).
    void SetBrowser(Browser browser) { m_browser = std::move(browser); }
    void Browse();

    // The path last chosen, CP936.
    const std::string& Path() const { return m_path; }
    QLineEdit* PathField() const { return m_field; }
    QRadioButton* FileChoice() const { return m_file; }
    QRadioButton* FolderChoice() const { return m_folder; }

    void accept() override;

    static std::optional<Choice> DesktopBrowser(QWidget* parent, bool folder);

private:
    QLineEdit* m_field;
    QRadioButton* m_file;
    QRadioButton* m_folder;
    Browser m_browser;
    std::string m_path;
};
