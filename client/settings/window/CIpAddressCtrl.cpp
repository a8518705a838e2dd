#include "client/settings/window/CIpAddressCtrl.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

CIpAddressCtrl::CIpAddressCtrl(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (i > 0)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("ipField%1").arg(i));
        field->setValidator(new QIntValidator(0, 255, field));
        field->setMaxLength(3);
        field->setAlignment(Qt::AlignCenter);
        field->setFixedWidth(40);
        connect(field, &QLineEdit::textEdited, this, [this] { emit edited(); });
        layout->addWidget(field);
        m_fields[i] = field;
    }
    layout->addStretch();
}

bool CIpAddressCtrl::IsBlank() const
{
    for (const QLineEdit* field : m_fields)
        if (!field->text().isEmpty())
            return false;
    return true;
}

QString CIpAddressCtrl::Text() const
{
    QStringList parts;
    for (const QLineEdit* field : m_fields)
        parts << QString::number(field->text().toInt());
    return parts.join('.');
}

void CIpAddressCtrl::SetAddress(const std::array<int, 4>& fields)
{
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setText(QString::number(fields[i]));
}

void CIpAddressCtrl::Clear()
{
    for (QLineEdit* field : m_fields)
        field->clear();
}
