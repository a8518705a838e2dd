#include "CAboutDlg.h"

#include "client/common/Gbk.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace cp936::literals;

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(FromGbk("关于 Brindle"_gbk));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/brindle/app.svg")).pixmap(32, 32));
    auto* text = new QLabel(FromGbk("在线升级1.0 版"_gbk), this);
    text->setObjectName(QStringLiteral("aboutText"));
    auto* ok = new QPushButton(FromGbk("确定"_gbk), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text, 1);
    row->addWidget(ok);
    setLayout(row);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}
