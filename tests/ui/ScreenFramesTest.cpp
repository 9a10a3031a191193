// Message boxes, dialogs and menus as a window manager frames them: whole titles,
// the icon asked for, dialogs that keep their size (no resize handle) and
// menus that open beside their button.
#include "common/FormHelpers.h"
#include "common/WidgetPrompt.h"

#include "support/GuiHelpers.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRect>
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

// A menu opened from a button: above it where there is room, else below,
// else beside it; always on the screen and never over the button.
TEST(ScreenFrames, MenusOpenOnTheScreenAndOffTheirButton)
{
    const QSize menu(150, 200);
    struct Case {
        const char* what;
        QRect screen, button;
        QPoint expected;
    } cases[] = {
        {"at the foot of the screen", {0, 0, 800, 600}, {10, 570, 60, 25}, {10, 370}},
        {"just room above", {0, 0, 800, 600}, {10, 200, 60, 25}, {10, 0}},
        {"at the top", {0, 0, 800, 600}, {10, 0, 60, 25}, {10, 25}},
        {"at the right edge", {0, 0, 800, 600}, {760, 570, 40, 25}, {650, 370}},
        {"on a second screen", {800, 0, 1024, 768}, {810, 740, 60, 25}, {810, 540}},
        {"no room above or below", {0, 0, 800, 300}, {100, 140, 60, 25}, {160, 100}},
        {"no room above, below or right", {0, 0, 800, 300}, {700, 140, 100, 25}, {550, 100}},
    };
    for (const Case& c : cases) {
        const QPoint at = MenuPositionFor(menu, c.button, c.screen);
        EXPECT_EQ(at, c.expected) << c.what;
        const QRect placed(at, menu);
        EXPECT_TRUE(c.screen.contains(placed)) << c.what;
        EXPECT_FALSE(placed.intersects(c.button)) << c.what;
    }
}
