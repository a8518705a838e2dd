#include "client/shell/window/CAboutDlg.h"

#include "client/common/CLinkLabel.h"
#include "client/shell/window/Pictures.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(const QString& makerAddress, std::function<void(const QString&)> open,
                     QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("关于ADSL拨号客户端"));
    setWindowIcon(pictures::MainIcon());
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setObjectName(QStringLiteral("about"));
    setStyleSheet(QStringLiteral("QDialog#about { background: qlineargradient(x1:0, y1:0, x2:0, "
                                 "y2:1, stop:0 #fbf3ff, stop:1 #ecd9f8); }"));

    auto* icon = new QLabel(this);
    icon->setPixmap(pictures::Render(QStringLiteral("app"), QSize(64, 64)));
    icon->setAlignment(Qt::AlignTop);

    auto* name = new QLabel(QStringLiteral("ADSL拨号客户端"), this);
    QFont big = name->font();
    big.setPixelSize(18);
    big.setBold(true);
    name->setFont(big);
    name->setStyleSheet(QStringLiteral("color: #5b2a9e;"));
    auto* version = new QLabel(QStringLiteral("版本 1.0"), this);
    auto* maker = new QLabel(QStringLiteral("宽带拨号客户端 版权所有 (C) 2026"), this);
    m_link = new CLinkLabel(makerAddress, this);
    connect(m_link, &CLinkLabel::clicked, this, [open, makerAddress] {
        if (open)
            open(makerAddress);
    });

    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    text->addWidget(name);
    text->addWidget(version);
    text->addWidget(maker);
    text->addWidget(m_link);
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(icon);
    top->addLayout(text, 1);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setDefault(true);
    ok->setMinimumWidth(80);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 14);
    layout->setSpacing(14);
    layout->addLayout(top);
    layout->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(340, 0)));
}

void CAboutDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape is swallowed: only the button closes the box.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
