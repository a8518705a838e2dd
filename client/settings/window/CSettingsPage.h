#pragma once

#include <QEvent>
#include <QWidget>

class QFormLayout;
class QLineEdit;

// The edit notice of a settings page to its top-level window: wParam 1
// while edits wait to be applied, any other value once there are none.
class SettingsNoticeEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(2033);

    explicit SettingsNoticeEvent(int wParam) : QEvent(kType), m_wParam(wParam) {}
    int WParam() const { return m_wParam; }

private:
    int m_wParam;
};

// A page of the settings window: it shows the stored values when it is
// built, reports each edit to its top-level window and writes what changed
// when asked to apply.
class CSettingsPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void Apply() = 0;

protected:
    // Sends the notice with wParam 1 to the page's top-level window.
    void ReportEdit();
    // The page as one titled group: `box` on top, then the returned form.
    QFormLayout* LayOutGroup(const QString& title, QWidget* box);
};

// An edit box that takes decimal digits only.
void AcceptDigitsOnly(QLineEdit* edit);
