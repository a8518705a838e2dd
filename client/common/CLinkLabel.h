#pragma once

#include <QLabel>
#include <QTimer>

// A text that acts as a link: blue, red while the pointer is over it, a
// hand cursor and an (empty) tooltip. A click reaches the owner as
// clicked(); the owner decides what it opens.
class CLinkLabel : public QLabel
{
    Q_OBJECT
public:
    static const QColor kNormalColor;  // RGB(0, 0, 238)
    static const QColor kHoveredColor; // RGB(255, 0, 0)

    explicit CLinkLabel(const QString& text = QString(), QWidget* parent = nullptr);

    bool Hovered() const { return m_hovered; }

signals:
    void clicked();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The hover timer's tick: clears the hover once the pointer has left.
    void CheckPointer();

    bool m_hovered = false;
    QTimer m_hoverTimer;
};
