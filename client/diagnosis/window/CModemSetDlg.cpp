#include "client/diagnosis/window/CModemSetDlg.h"

#include "client/diagnosis/HostAddress.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

CModemSetDlg::CModemSetDlg(QWidget* parent, AddressLookup lookup)
    : QDialog(parent), m_lookup(std::move(lookup))
{
    if (!m_lookup)
        m_lookup = diagnosis::FirstHostIpv4;
    setObjectName(QStringLiteral("CModemSetDlg"));
    setWindowTitle(QStringLiteral("Strovix Modem"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    auto* text = new QLabel(
        QStringLiteral("如果您知道Strovix Modem的IP地址（可以查看Modem用户手册获取），那么可以取消"
                       "自动检测，并且在下面的输入框中输入Modem的IP地址。"),
        this);
    text->setObjectName(QStringLiteral("text"));
    text->setWordWrap(true);
    text->setFixedWidth(328);
    m_auto = new QCheckBox(QStringLiteral("Strovix Modem自动检测"), this);
    m_auto->setObjectName(QStringLiteral("autoDetect"));
    auto* label = new QLabel(QStringLiteral("IP地址："), this);
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("address"));
    // An IP-address field: four numbers of up to three digits.
    const QRegularExpression dotted(QStringLiteral(R"(^(\d{1,3}(\.\d{0,3}){0,3})?$)"));
    m_address->setValidator(new QRegularExpressionValidator(dotted, m_address));
    m_address->setMaxLength(15);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_auto, &QCheckBox::clicked, this, &CModemSetDlg::OnAutoDetect);

    auto* field = new QHBoxLayout;
    field->addWidget(label);
    field->addWidget(m_address, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(10);
    layout->addWidget(text);
    layout->addWidget(m_auto);
    layout->addLayout(field);
    layout->addLayout(buttons);
    setFixedSize(sizeHint());
}

void CModemSetDlg::OnAutoDetect()
{
    if (!m_auto->isChecked()) {
        m_address->setEnabled(true);
        return;
    }
    m_address->setEnabled(false);
    if (const auto address = m_lookup())
        m_address->setText(QString::fromStdString(*address));
}
