#include "client/settings/window/CProxySettingsPage.h"

#include "client/common/Gbk.h"
#include "client/settings/window/CIpAddressCtrl.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

CProxySettingsPage::CProxySettingsPage(settings::IConnectionProxy& proxy,
                                       sys::IMessageBox& messages, QWidget* parent)
    : CSettingsPage(parent), m_rules(proxy, messages),
      m_enabled(new QCheckBox(QStringLiteral("对此连接使用代理服务器"), this)),
      m_address(new CIpAddressCtrl(this)), m_port(new QLineEdit(this))
{
    setObjectName(QStringLiteral("proxyPage"));
    m_port->setMaxLength(5);
    m_port->setFixedWidth(70);
    AcceptDigitsOnly(m_port);
    QFormLayout* form = LayOutGroup(QStringLiteral("代理服务器"), m_enabled);
    form->addRow(QStringLiteral("地址:"), m_address);
    form->addRow(QStringLiteral("端口:"), m_port);

    settings::ProxySettings::View view = m_rules.Open();
    m_enabled->setChecked(view.on);
    if (view.on) {
        m_address->SetAddress(view.numbers.address);
        m_port->setText(QString::number(view.numbers.port));
    }
    EnableControls(view.on);

    connect(m_enabled, &QCheckBox::clicked, this, [this](bool on) {
        EnableControls(on);
        if (!on) {
            m_port->clear();
            m_address->Clear();
        }
        ReportEdit();
    });
    connect(m_port, &QLineEdit::textChanged, this, [this] { ReportEdit(); });
    connect(m_address, &CIpAddressCtrl::edited, this, [this] { ReportEdit(); });
}

void CProxySettingsPage::EnableControls(bool on)
{
    m_address->setEnabled(on);
    m_port->setEnabled(on);
}

void CProxySettingsPage::Apply()
{
    const QString address = m_address->IsBlank() ? QString() : m_address->Text();
    m_rules.Apply(m_enabled->isChecked(), ToGbk(address), ToGbk(m_port->text()));
}
