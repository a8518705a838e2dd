#pragma once

#include <QWidget>
#include <map>

class QLabel;

// The label of text slot `id` inside `window`; null when there is none.
QLabel* FindStatusLabel(const QWidget& window, int id);

// The status labels under the toolbar: the captions "当前状态：",
// "连接名：" and "当前IP：" with the network state, the connection name and
// the address beside them, and the status line below. The label of each
// text slot of the StatusBoard is Label(id).
class StatusLabels : public QWidget
{
    Q_OBJECT
public:
    explicit StatusLabels(QWidget* parent = nullptr);

    // Null for an id that has no label.
    QLabel* Label(int id) const;
    // True when the label's text changed.
    bool Show(int id, const QString& text);

private:
    QLabel* Make(int id, const QString& text);

    std::map<int, QLabel*> m_labels;
};
