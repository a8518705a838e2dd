#pragma once

#include <QLineEdit>

// The edit box over a folder button or an item label while it is renamed.
// It widens with its text up to `maxRight` of its parent, ends when it
// loses the focus (Enter and Escape end nothing) and then closes itself.
class CBarLabelEdit : public QLineEdit
{
    Q_OBJECT
public:
    enum Target
    {
        kItem = 2, // as the notification codes
        kFolder = 3
    };

    CBarLabelEdit(Target target, int index, const QString& text, const QRect& place, int maxRight,
                  QWidget* parent);

    Target EditTarget() const { return m_target; }
    int Index() const { return m_index; }

signals:
    // Once, when the focus left; the text as it stands.
    void finished(CBarLabelEdit* edit, const QString& text);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Widen();

    Target m_target;
    int m_index;
    int m_minWidth;
    int m_maxRight;
    bool m_ended = false;
};
