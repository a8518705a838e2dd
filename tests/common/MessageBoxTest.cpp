#include "client/common/QtMessageBox.h"
#include "platform/codepage/Codepage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using cp936::operator""_gbk;

struct AnswerCase
{
    const char* name;
    const char* press; // UTF-8 button text; null: close the box
    sys::MbButtons buttons;
    sys::MbAnswer answer;
};

class MessageBoxAnswerTest : public testing::TestWithParam<AnswerCase>
{
};

TEST_P(MessageBoxAnswerTest, AnswerOfTheButtonPressed)
{
    const AnswerCase& c = GetParam();
    std::string title;
    std::string text;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle().toStdString();
        text = box->text().toStdString();
        if (c.press == nullptr) {
            box->close();
            return;
        }
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == QString::fromUtf8(c.press))
                b->click();
        }
    });
    QtMessageBox messages;
    EXPECT_EQ(messages.Show("要现在升级吗？"_gbk, "提示"_gbk, sys::MbIcon::Question, c.buttons),
              c.answer);
    EXPECT_EQ(title, "提示");
    EXPECT_EQ(text, "要现在升级吗？");
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, MessageBoxAnswerTest,
    testing::Values(AnswerCase{"Yes", "是(&Y)", sys::MbButtons::YesNo, sys::MbAnswer::Yes},
                    AnswerCase{"No", "否(&N)", sys::MbButtons::YesNo, sys::MbAnswer::No},
                    AnswerCase{"ClosedIsNo", nullptr, sys::MbButtons::YesNo, sys::MbAnswer::No},
                    AnswerCase{"Ok", "确定", sys::MbButtons::Ok, sys::MbAnswer::Ok}),
    [](const testing::TestParamInfo<AnswerCase>& p) { return std::string(p.param.name); });

} // namespace
