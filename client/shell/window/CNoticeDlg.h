#pragma once

#include <QDialog>

// The modal notice of the diagnosis command while a dial-up connection is
// up: "网络连接已建立，不能进行故障检测" with an OK button.
class CNoticeDlg : public QDialog
{
    Q_OBJECT
public:
    static const char* const kText; // UTF-8

    explicit CNoticeDlg(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
