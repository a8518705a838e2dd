#include "client/settings/window/CSettingsPage.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

void CSettingsPage::ReportEdit()
{
    SettingsNoticeEvent notice(1);
    QCoreApplication::sendEvent(window(), &notice);
}

QFormLayout* CSettingsPage::LayOutGroup(const QString& title, QWidget* box)
{
    auto* group = new QGroupBox(title, this);
    auto* form = new QFormLayout;
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(box);
    groupLayout->addLayout(form);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
    return form;
}

void AcceptDigitsOnly(QLineEdit* edit)
{
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}
