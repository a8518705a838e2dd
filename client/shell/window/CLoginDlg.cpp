#include "client/shell/window/CLoginDlg.h"

#include "client/common/Gbk.h"
#include "client/shell/UserListOrder.h"
#include "client/shell/window/PasswordEdit.h"
#include "client/shell/window/PictureButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QStringList SortedUsers(const std::vector<std::string>& users)
{
    QStringList shown;
    for (const std::string& u : SortedUserNames(users))
        shown << FromGbk(u);
    return shown;
}

} // namespace

CLoginDlg::CLoginDlg(const LoginServices& services, QWidget* parent)
    : QWidget(parent), m_control(std::make_unique<LoginControl>(services))
{
    setAttribute(Qt::WA_StyledBackground, false);

    auto* userCaption = new QLabel(QStringLiteral("用户名"), this);
    auto* passwordCaption = new QLabel(QStringLiteral("密  码"), this);
    m_userBox = new QComboBox(this);
    m_userBox->setEditable(true);
    m_userBox->setInsertPolicy(QComboBox::InsertAlphabetically);
    m_userBox->setMinimumWidth(120);
    m_password = new PasswordEdit(this);
    m_remember = new QCheckBox(QStringLiteral("记住密码"), this);
    m_remember->setAttribute(Qt::WA_TranslucentBackground);
    m_disconnect =
        new PictureButton(QStringLiteral("logout-button"), QStringLiteral("断 开"), this);
    m_login = new PictureButton(QStringLiteral("login-button"), QStringLiteral("登 录"), this);
    m_deviceCaption = new QLabel(QStringLiteral("设  备  :  "), this);
    m_deviceBox = new QComboBox(this);
    m_deviceCaption->hide();
    m_deviceBox->hide();
    m_deviceBox->setEnabled(false);

    const QString captionStyle = QStringLiteral("color: #4a2173;");
    userCaption->setStyleSheet(captionStyle);
    passwordCaption->setStyleSheet(captionStyle);
    m_remember->setStyleSheet(QStringLiteral(
        "QCheckBox { color: #4a2173; background: transparent; spacing: 6px; }"
        "QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid #9b6fc4;"
        " border-radius: 3px; background: white; }"
        "QCheckBox::indicator:hover { border-color: #6a32ad; }"
        "QCheckBox::indicator:checked { border-color: #7d45bf; image: url(:/pictures/check.svg); "
        "}"));

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(10);
    form->addWidget(userCaption, 0, 0);
    form->addWidget(m_userBox, 0, 1);
    form->addWidget(passwordCaption, 1, 0);
    form->addWidget(m_password, 1, 1);
    form->addWidget(m_remember, 2, 1);
    form->addWidget(m_deviceCaption, 3, 0);
    form->addWidget(m_deviceBox, 3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    buttons->addWidget(m_disconnect);
    buttons->addWidget(m_login);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 22, 10, 10);
    layout->setSpacing(16);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch();

    connect(m_login, &QAbstractButton::clicked, this, [this] { OnLogin(); });
    connect(m_disconnect, &QAbstractButton::clicked, this, [this] { OnDisconnect(); });
    connect(m_remember, &QCheckBox::clicked, this,
            [this] { m_remember->setChecked(m_control->RememberClicked()); });
    connect(m_userBox, &QComboBox::activated, this, [this](int index) {
        const std::string user = ToGbk(m_userBox->itemText(index));
        m_password->setText(FromGbk(m_control->UserSelected(user)));
    });
}

CLoginDlg::~CLoginDlg() = default;

void CLoginDlg::OnInitDialog()
{
    m_control->Initialise();
    ShowControlValues();
}

void CLoginDlg::ShowControlValues()
{
    const QSignalBlocker block(m_userBox);
    m_userBox->clear();
    m_userBox->addItems(SortedUsers(m_control->UserNames()));
    m_userBox->setEditText(FromGbk(m_control->UserText()));
    m_password->setText(FromGbk(m_control->PasswordText()));
    m_remember->setChecked(m_control->RememberChecked());
    m_deviceBox->clear();
    for (const std::string& d : m_control->DeviceNames())
        m_deviceBox->addItem(FromGbk(d));
    m_deviceBox->setCurrentIndex(m_control->SelectedDevice());
}

void CLoginDlg::ReadControls(std::string& user, std::string& password)
{
    user = ToGbk(m_userBox->currentText());
    m_password->PermitRead();
    password = ToGbk(m_password->ReadPermitted());
}

LoginOutcome CLoginDlg::OnLogin()
{
    std::string user;
    std::string password;
    ReadControls(user, password);
    return m_control->Login(user, password);
}

void CLoginDlg::OnDisconnect()
{
    m_control->Disconnect();
}

bool CLoginDlg::AutoLogin()
{
    std::string user;
    std::string password;
    ReadControls(user, password);
    return m_control->AutoLogin(user, password);
}

int CLoginDlg::StartMonitoring()
{
    return m_control->StartMonitoring();
}

void CLoginDlg::Shutdown()
{
    m_control->Shutdown();
}

bool CLoginDlg::HandleKey(int key)
{
    if (key == Qt::Key_Escape)
        return true;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (m_login->isEnabled())
            m_login->click();
        return true;
    }
    return false;
}

void CLoginDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(255, 255, 255, 235));
    g.setColorAt(1, QColor(246, 232, 253, 235));
    p.setPen(QColor(215, 185, 238));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 8, 8);
    // A thin accent under the fields' heading.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(246, 192, 254));
    p.drawRoundedRect(QRectF(12, 8, width() - 24, 4), 2, 2);
}
