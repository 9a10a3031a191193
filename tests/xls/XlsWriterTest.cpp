// The workbook writer's refusals and file failures, in both languages.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "xls/XlsWorkbook.h"

namespace {

// Whether the text holds a CJK character.
bool HasChinese(const QString& text)
{
    // Every UTF-16 unit at or above 0x3000 counts. The ASCII file path and English words fall
    // below it, so in the last loop of FileFailureReasons only Chinese wording makes this true.
    for (const QChar c : text)
        if (c.unicode() >= 0x3000)
            return true;
    return false;
}

// rows is taken by value and moved into the sheet.
XlsSheet Sheet(const QString& name, QList<QStringList> rows)
{
    return XlsSheet{name, std::move(rows)};
}

} // namespace

// Each case must throw xls::WriteError. Its fault and both language texts are checked, and
// message() must equal the Chinese text.
TEST(XlsWriter, RefusalsInEitherLanguage)
{
    QTemporaryDir dir;
    // One row more than kMaxRows, each with a single cell, so only the row limit is exceeded.
    QList<QStringList> tooManyRows(xls::kMaxRows + 1, QStringList{QStringLiteral("r")});
    const QString existing = dir.filePath(QStringLiteral("folder.xls"));
    // A directory sits where the workbook file should go, so WriteWorkbook meets a folder of that
    // name.
    ASSERT_TRUE(QDir().mkpath(existing));
    // The "missing" subfolder is never created, so this path's parent does not exist.
    const QString missing = dir.filePath(QStringLiteral("missing/list.xls"));
    // "S%2" checks that the sheet name appears exactly as given and is not filled in as a
    // placeholder. "list" and "LIST" check that names differing only in case count as duplicates,
    // reported under the second name.
    struct Case {
        const char* what;
        std::function<void()> write;
        xls::WriteFault fault;
        QString chinese, english;
    } cases[] = {
        {"no sheet", [] { xls::BuildWorkbookStream({}); }, xls::WriteFault::NoSheet, QStringLiteral("工作簿没有工作表"),
         QStringLiteral("The workbook has no worksheet")},
        {"rows", [&] { xls::BuildWorkbookStream({Sheet(QStringLiteral("用户"), tooManyRows)}); },
         xls::WriteFault::TooManyRows, QStringLiteral("工作表“用户”超过 65536 行"),
         QStringLiteral("The worksheet \"用户\" has more than 65536 rows")},
        {"columns",
         [] { xls::BuildWorkbookStream({Sheet(QStringLiteral("S%2"), {QStringList(xls::kMaxColumns + 1, QStringLiteral("c"))})}); },
         xls::WriteFault::TooManyColumns, QStringLiteral("工作表“S%2”超过 256 列"),
         QStringLiteral("The worksheet \"S%2\" has more than 256 columns")},
        {"cell",
         [] { xls::BuildWorkbookStream({Sheet(QStringLiteral("S"), {{QString(xls::kMaxCellChars + 1, QLatin1Char('x'))}})}); },
         xls::WriteFault::CellTooLong, QStringLiteral("工作表“S”中有单元格超过 32767 个字符"),
         QStringLiteral("A cell of the worksheet \"S\" has more than 32767 characters")},
        {"names",
         [] { xls::BuildWorkbookStream({Sheet(QStringLiteral("list"), {{}}), Sheet(QStringLiteral("LIST"), {{}})}); },
         xls::WriteFault::DuplicateSheet, QStringLiteral("工作表名称重复：LIST"), QStringLiteral("Two worksheets are named LIST")},
        {"folder missing", [&] { xls::WriteWorkbook(missing, {Sheet(QStringLiteral("S"), {{QStringLiteral("a")}})}); },
         xls::WriteFault::CannotWrite, QStringLiteral("无法写入文件 %1：文件夹不存在").arg(missing),
         QStringLiteral("Cannot write the file %1: the folder does not exist").arg(missing)},
        {"a folder in the way", [&] { xls::WriteWorkbook(existing, {Sheet(QStringLiteral("S"), {{QStringLiteral("a")}})}); },
         xls::WriteFault::CannotWrite, QStringLiteral("无法写入文件 %1：已有同名的文件夹").arg(existing),
         QStringLiteral("Cannot write the file %1: a folder of that name is in the way").arg(existing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.write();
            // Reached only when write returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const xls::WriteError& e) {
            EXPECT_EQ(e.fault(), c.fault);
            EXPECT_EQ(e.text(false), c.chinese);
            EXPECT_EQ(e.text(true), c.english);
            EXPECT_EQ(e.message(), c.chinese); // what a plain KvError handler shows
        }
    }
    // Nothing is left behind by the failed writes.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// WriteError is built directly with a context whose third member is the file, fourth the system
// error number and fifth the lower layer's words. Known numbers get fixed words; code 0 uses the
// detail if there is one, else plain words.
TEST(XlsWriter, FileFailureReasons)
{
    // The system's common refusals by number; any other with its number and words, or the
    // lower layer's words when there is no number.
    const QString file = QStringLiteral("/data/list.xls");
    struct Case {
        int code;
        QString detail, chinese, english;
    } cases[] = {
        {EACCES, QString(), QStringLiteral("没有写入权限"), QStringLiteral("permission denied")},
        {EPERM, QString(), QStringLiteral("没有写入权限"), QStringLiteral("permission denied")},
        {ENOSPC, QString(), QStringLiteral("磁盘空间不足"), QStringLiteral("the disk is full")},
        {EROFS, QString(), QStringLiteral("磁盘是只读的"), QStringLiteral("the disk is read-only")},
        {ENAMETOOLONG, QString(), QStringLiteral("文件名太长"), QStringLiteral("the file name is too long")},
        {0, QStringLiteral("Is not a regular file"), QStringLiteral("写入失败（Is not a regular file）"),
         QStringLiteral("writing failed (Is not a regular file)")},
        {0, QString(), QStringLiteral("写入失败"), QStringLiteral("writing failed")},
    };
    for (const Case& c : cases) {
        const xls::WriteError e(xls::WriteFault::CannotWrite, {QString(), 0, file, c.code, c.detail});
        EXPECT_EQ(e.text(false), QStringLiteral("无法写入文件 /data/list.xls：") + c.chinese);
        EXPECT_EQ(e.text(true), QStringLiteral("Cannot write the file /data/list.xls: ") + c.english);
    }
    // EIO has no fixed words, so the text carries its number and the system's words. Only the
    // prefix is compared, and the detail "ignored" must not replace the number.
    const xls::WriteError other(xls::WriteFault::CannotWrite, {QString(), 0, file, EIO, QStringLiteral("ignored")});
    EXPECT_TRUE(other.text(false).startsWith(QStringLiteral("无法写入文件 /data/list.xls：写入失败（错误码 %1：").arg(EIO)))
        << other.text(false).toStdString();
    EXPECT_TRUE(other.text(true).startsWith(QStringLiteral("Cannot write the file /data/list.xls: writing failed (error %1: ").arg(EIO)))
        << other.text(true).toStdString();
    // Every fault reads in the language asked for.
    for (int code : {0, EACCES, ENOENT, ENOSPC, EROFS, EISDIR, EIO}) {
        const xls::WriteError e(xls::WriteFault::CannotWrite, {QString(), 0, file, code, QString()});
        EXPECT_TRUE(HasChinese(e.text(false))) << code;
        EXPECT_FALSE(HasChinese(e.text(true))) << code;
    }
}
