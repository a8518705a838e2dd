#pragma once

#include <QPixmap>
#include <QWidget>
#include <vector>

// The main window's tab control: items of 40 x 38 pixels without text,
// stacked in a strip at the left, each painted from its picture, with a
// tooltip per item.
class SkinTabBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kItemWidth = 40;
    static constexpr int kItemHeight = 38;
    static constexpr int kStripWidth = 42; // the pages start right of it

    explicit SkinTabBar(QWidget* parent = nullptr);

    void AddItem(const QString& picture, const QString& toolTip);
    int Count() const { return static_cast<int>(m_items.size()); }
    int Current() const { return m_current; }
    // Selects an item; emits currentChanged when it changes.
    void SetCurrent(int index);
    QRect ItemRect(int index) const;
    QString ItemToolTip(int index) const;
    QSize sizeHint() const override;

signals:
    void currentChanged(int index);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int ItemAt(QPoint pos) const;

    struct Item
    {
        QPixmap picture;
        QString toolTip;
    };
    std::vector<Item> m_items;
    int m_current = -1;
};
