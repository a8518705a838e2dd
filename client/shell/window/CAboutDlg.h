#pragma once

#include <QDialog>
#include <functional>

class CLinkLabel;

// The About box: program name, version, maker line and a link to the
// maker's web address, which `open` opens.
class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    CAboutDlg(const QString& makerAddress, std::function<void(const QString&)> open,
              QWidget* parent = nullptr);
    CLinkLabel* Link() const { return m_link; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CLinkLabel* m_link = nullptr;
};
