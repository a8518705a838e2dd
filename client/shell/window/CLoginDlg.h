#pragma once

#include "client/shell/LoginControl.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class PasswordEdit;
class PictureButton;

// The login page, the first tab of the main window: user box, masked
// password field, "记住密码", the disconnect and log-in buttons and the
// hidden device box. It owns the connection machinery and forwards its
// controls' values and clicks to it.
class CLoginDlg : public QWidget
{
    Q_OBJECT
public:
    CLoginDlg(const LoginServices& services, QWidget* parent = nullptr);
    ~CLoginDlg() override;

    // Page initialisation: fills the user box and preselects the last user.
    void OnInitDialog();
    // The login handler, as the log-in button runs it.
    LoginOutcome OnLogin();
    void OnDisconnect();
    // The start-up login when `Autoconnect` is on; true when it ran.
    bool AutoLogin();
    int StartMonitoring();
    void Shutdown();

    LoginControl& Control() { return *m_control; }
    QComboBox* UserBox() const { return m_userBox; }
    PasswordEdit* PasswordField() const { return m_password; }
    QCheckBox* RememberBox() const { return m_remember; }
    PictureButton* LoginButton() const { return m_login; }
    PictureButton* DisconnectButton() const { return m_disconnect; }
    QComboBox* DeviceBox() const { return m_deviceBox; }

    // The page's keyboard rules for a key pressed in it: Escape is
    // swallowed, Enter presses the log-in button. True when handled.
    bool HandleKey(int key);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Reads the controls into (user, password), CP936.
    void ReadControls(std::string& user, std::string& password);
    void ShowControlValues();

    std::unique_ptr<LoginControl> m_control;
    QComboBox* m_userBox = nullptr;
    PasswordEdit* m_password = nullptr;
    QCheckBox* m_remember = nullptr;
    PictureButton* m_disconnect = nullptr;
    PictureButton* m_login = nullptr;
    QLabel* m_deviceCaption = nullptr;
    QComboBox* m_deviceBox = nullptr;
};
