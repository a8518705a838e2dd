#pragma once

#include <QWidget>

class CLinkLabel;
class QLabel;
struct ClientContext;
namespace sys {
class IOpener;
}

// The fourth tab (dialog 228): the slogan and the maker's company and
// support e-mail address as links.
class CContactPage : public QWidget
{
    Q_OBJECT
public:
    static const QColor kSloganColor; // RGB(3, 26, 114)
    static const QColor kEmailColor;  // RGB(27, 78, 104), the label "E-mail:"

    CContactPage(sys::IOpener& opener, QWidget* parent = nullptr);

    QLabel* Slogan() const { return m_slogan; }
    CLinkLabel* CompanyLink() const { return m_company; }
    CLinkLabel* EmailLink() const { return m_email; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_slogan;
    QLabel* m_emailLabel;
    CLinkLabel* m_company;
    CLinkLabel* m_email;
};

QWidget* MakeContactPage(ClientContext& context, QWidget* parent);
