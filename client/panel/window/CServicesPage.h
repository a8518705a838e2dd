#pragma once

#include <QWidget>

class CLinkLabel;
struct ClientContext;
namespace sys {
class IOpener;
}

// The third tab (dialog 169): three links to outside services, each beside
// its icon on the page's background.
class CServicesPage : public QWidget
{
    Q_OBJECT
public:
    CServicesPage(sys::IOpener& opener, QWidget* parent = nullptr);

    CLinkLabel* NavigationLink() const { return m_navigation; }
    CLinkLabel* MakerLink() const { return m_maker; }
    CLinkLabel* PhoneLink() const { return m_phone; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CLinkLabel* m_navigation;
    CLinkLabel* m_maker;
    CLinkLabel* m_phone;
};

QWidget* MakeServicesPage(ClientContext& context, QWidget* parent);
