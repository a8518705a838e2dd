#include "client/panel/window/CBarLabelEdit.h"

#include <QKeyEvent>

CBarLabelEdit::CBarLabelEdit(Target target, int index, const QString& text, const QRect& place,
                             int maxRight, QWidget* parent)
    : QLineEdit(text, parent), m_target(target), m_index(index), m_minWidth(place.width()),
      m_maxRight(maxRight)
{
    setObjectName(QStringLiteral("labelEdit"));
    setGeometry(place);
    setFrame(true);
    selectAll();
    connect(this, &QLineEdit::textChanged, this, [this] { Widen(); });
    Widen();
}

void CBarLabelEdit::Widen()
{
    const int wanted = fontMetrics().horizontalAdvance(text()) + 12;
    int width = wanted > m_minWidth ? wanted : m_minWidth;
    if (x() + width > m_maxRight)
        width = m_maxRight - x();
    resize(width, height());
}

void CBarLabelEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (m_ended)
        return;
    m_ended = true;
    emit finished(this, text());
    deleteLater();
}

void CBarLabelEdit::keyPressEvent(QKeyEvent* event)
{
    // Neither key ends the edit or reaches the page.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
