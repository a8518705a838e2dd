#include "client/common/CLinkLabel.h"

#include <QCursor>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The colour of the most common non-background pixel of the label.
QColor TextColour(CLinkLabel& label)
{
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == CLinkLabel::kNormalColor || c == CLinkLabel::kHoveredColor)
                return c;
        }
    }
    return Qt::white;
}

TEST(LinkLabel, BlueNormallyRedWhileHoveredWithAHandCursor)
{
    CLinkLabel label(QStringLiteral("http://www.quimbel.example/"));
    label.resize(220, 24);
    label.show();
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(CLinkLabel::kNormalColor, QColor(0, 0, 238));
    EXPECT_EQ(TextColour(label), CLinkLabel::kNormalColor);

    QCursor::setPos(label.mapToGlobal(QPoint(10, 10)));
    QTest::mouseMove(&label, QPoint(10, 10));
    EXPECT_TRUE(label.Hovered());
    EXPECT_EQ(TextColour(label), CLinkLabel::kHoveredColor);

    // The pointer leaves: the next 100 ms tick clears the hover.
    QCursor::setPos(label.mapToGlobal(QPoint(400, 400)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !label.Hovered(); }, 1000));
    EXPECT_EQ(TextColour(label), CLinkLabel::kNormalColor);
}

TEST(LinkLabel, AClickReachesTheOwner)
{
    CLinkLabel label(QStringLiteral("link"));
    label.resize(100, 20);
    label.show();
    QSignalSpy clicks(&label, &CLinkLabel::clicked);
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);
    QTest::mouseClick(&label, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);
}

} // namespace
