#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A push button drawn from a picture, with its normal, hot, pressed and
// disabled states, and its caption on top.
class PictureButton : public QAbstractButton
{
    Q_OBJECT
public:
    PictureButton(const QString& picture, const QString& caption, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_normal;
    QPixmap m_hot;
    QPixmap m_pressed;
    QPixmap m_disabled;
    bool m_light = false; // dark caption on a light picture
};
