#pragma once

#include <QLineEdit>

// The masked password field. Its text cannot be copied, cut, dragged or
// shown by another echo mode, and outside readers (accessibility, input
// methods) get nothing; the login page reads it through ReadPermitted(),
// which takes the one-shot permit the page grants just before.
class PasswordEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit PasswordEdit(QWidget* parent = nullptr);

    // Grants one read.
    void PermitRead() { m_permit = true; }
    // The text when a read was permitted (the permit is used up), else "".
    QString ReadPermitted();

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool m_permit = false;
};
