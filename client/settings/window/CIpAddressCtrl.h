#pragma once

#include <QWidget>
#include <array>

class QLineEdit;

// Four fields of an IPv4 address, 0 to 255 each, separated by dots.
class CIpAddressCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit CIpAddressCtrl(QWidget* parent = nullptr);

    // True when every field is empty.
    bool IsBlank() const;
    // "a.b.c.d"; an empty field counts as 0.
    QString Text() const;
    void SetAddress(const std::array<int, 4>& fields);
    void Clear();
    QLineEdit* Field(int index) const { return m_fields[static_cast<std::size_t>(index)]; }

signals:
    void edited();

private:
    std::array<QLineEdit*, 4> m_fields{};
};
