#include "client/shell/window/PasswordEdit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QKeyEvent>

namespace {

// What an accessibility client sees of the field: a masked, read-only text
// without its value, never the password.
class PasswordAccessible : public QAccessibleWidget
{
public:
    explicit PasswordAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::EditableText) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.passwordEdit = true;
        return s;
    }
};

QAccessibleInterface* PasswordAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("PasswordEdit") && object && object->isWidgetType())
        return new PasswordAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

PasswordEdit::PasswordEdit(QWidget* parent) : QLineEdit(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(PasswordAccessibleFactory);
        return true;
    }();
    (void)installed;
    setEchoMode(QLineEdit::Password);
    setDragEnabled(false);
    setAcceptDrops(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

QString PasswordEdit::ReadPermitted()
{
    if (!m_permit)
        return QString();
    m_permit = false;
    return text();
}

QVariant PasswordEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImSurroundingText || query == Qt::ImCurrentSelection ||
        query == Qt::ImTextBeforeCursor || query == Qt::ImTextAfterCursor)
        return QString();
    return QLineEdit::inputMethodQuery(query);
}

void PasswordEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void PasswordEdit::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}
