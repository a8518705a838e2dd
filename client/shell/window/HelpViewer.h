#pragma once

#include "client/shell/ChmFile.h"

#include <QDialog>
#include <QTextBrowser>
#include <string>

// A small viewer for the compiled help file: shows its default topic and
// follows the links between its pages.
class HelpViewer : public QDialog
{
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // Opens `path` and shows its default topic; false when the file cannot
    // be opened as a compiled help file.
    bool OpenFile(const std::string& path);
    QString CurrentPage() const;
    QString PageText() const;

private:
    class Browser : public QTextBrowser
    {
    public:
        Browser(const ChmFile& file, QWidget* parent) : QTextBrowser(parent), m_file(file) {}
        QVariant loadResource(int type, const QUrl& name) override;

    private:
        const ChmFile& m_file;
    };

    ChmFile m_file;
    Browser* m_browser = nullptr;
};
