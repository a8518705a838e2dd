#pragma once

#include <QDialog>

// "关于 Brindle": the program's icon, its version text and "确定".
class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
