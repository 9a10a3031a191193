// Message boxes and dialogs as a window manager frames them: whole titles,
// the icon asked for, and dialogs that keep their size (no resize handle).
#include "common/FormHelpers.h"
#include "common/WidgetPrompt.h"

#include "support/GuiHelpers.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <optional>

namespace {

struct ShownBox {
    QString title;
    int width = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Shows the box through the program's prompt service and notes it once it is up.
ShownBox Shown(const std::function<void(PromptService&)>& show)
{
    WidgetPrompt prompt;
    ShownBox seen;
    WhenModal([&seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        seen = {box->windowTitle(), box->width(), box->icon()};
        box->done(0);
    });
    show(prompt);
    return seen;
}

// Room a title bar needs beside its caption: at least a window icon and three buttons.
int TitleNeeds(const QString& title)
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + 100;
}

} // namespace

TEST(ScreenFrames, MessageBoxesAreAtLeastAsWideAsTheirTitle)
{
    using Icon = PromptService::Icon;
    struct Case {
        const char* title;
        const char* text;
        Icon icon;
    } cases[] = {
        {"系统提示", "成功", Icon::Information},
        {"输入错误", "?", Icon::Error},
        {"删除确认", "删除？", Icon::Warning},
        {"SQL Server数据库设置 - 连接测试", "连接成功!", Icon::Information},
    };
    for (const Case& c : cases) {
        const QString title = QString::fromUtf8(c.title);
        const ShownBox box = Shown([&](PromptService& p) { p.message(QString::fromUtf8(c.text), title, c.icon); });
        EXPECT_EQ(box.title, title);
        EXPECT_GE(box.width, TitleNeeds(title)) << c.title;
        const ShownBox asked = Shown([&](PromptService& p) {
            p.question(QString::fromUtf8(c.text), title, PromptService::Buttons::YesNo, PromptService::Answer::No);
        });
        EXPECT_GE(asked.width, TitleNeeds(title)) << c.title;
    }
}

TEST(ScreenFrames, QuestionsShowTheIconTheyAskFor)
{
    using Icon = PromptService::Icon;
    const auto ask = [](std::optional<Icon> icon) {
        return Shown([icon](PromptService& p) {
            if (icon)
                p.question("?", "系统提示", PromptService::Buttons::YesNo, PromptService::Answer::No, *icon);
            else
                p.question("?", "系统提示", PromptService::Buttons::YesNo, PromptService::Answer::No);
        }).icon;
    };
    EXPECT_EQ(ask(std::nullopt), QMessageBox::Question);
    EXPECT_EQ(ask(Icon::Information), QMessageBox::Information);
    EXPECT_EQ(ask(Icon::Warning), QMessageBox::Warning);
}

TEST(ScreenFrames, DialogsKeepTheirSizeButQtsFileDialogStaysResizable)
{
    KeepDialogSizes(qApp);
    KeepDialogSizes(qApp); // once is enough

    QDialog form;
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(new QLabel(QStringLiteral("描述：")));
    layout->addWidget(new QLineEdit);
    form.resize(420, 260);
    form.show();
    EXPECT_EQ(form.size(), QSize(420, 260));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()); // not resizable: no handle below it
    form.hide();

    // Shown again with more to hold, it grows to what its contents need.
    for (int i = 0; i < 20; ++i)
        layout->addWidget(new QLineEdit);
    form.show();
    EXPECT_GE(form.height(), layout->minimumSize().height());
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    form.hide();

    // A dialog laid into a page is no window: left alone.
    QWidget page;
    auto* inner = new QDialog(&page);
    inner->setWindowFlags(Qt::Widget);
    page.show();
    EXPECT_EQ(inner->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.show();
    EXPECT_EQ(files.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    files.hide();
}
