#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

class QAbstractButton;

// The main window's own caption: icon, title and the minimise and close
// buttons, whose pictures change while the pointer is over them. Dragging
// the caption moves the window through dragged().
class CaptionBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 26;

    explicit CaptionBar(const QString& title, QWidget* parent = nullptr);

    QAbstractButton* CloseButton() const { return m_close; }
    QAbstractButton* MinimiseButton() const { return m_minimise; }

signals:
    void closeClicked();
    void minimiseClicked();
    // The pointer moved to `cursor` while dragging; `offset` is where the
    // drag grabbed the window, relative to its top left corner.
    void dragged(QPoint cursor, QPoint offset);
    void dragFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QPixmap m_icon;
    QAbstractButton* m_minimise = nullptr;
    QAbstractButton* m_close = nullptr;
    bool m_dragging = false;
    QPoint m_grab;
};
