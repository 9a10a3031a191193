#include "CompoundFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gsf/gsf.h>
#pragma pop_macro("signals")

namespace xls {

namespace {

void initGsf()
{
    static const bool initialised = [] {
        gsf_init();
        return true;
    }();
    (void)initialised;
}

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GsfPtr = std::unique_ptr<T, Unref>;

} // namespace

QString ReadFaultText(ReadFault fault, bool english)
{
    switch (fault) {
    case ReadFault::Unreadable:
        return english ? QStringLiteral("the file does not exist or cannot be read") : QStringLiteral("文件不存在或无法读取");
    case ReadFault::NotWorkbook:
        return english ? QStringLiteral("it is not an Excel 97-2003 (.xls) workbook")
                       : QStringLiteral("不是Excel 97-2003(.xls)工作簿");
    case ReadFault::Encrypted:
        return english ? QStringLiteral("the workbook is protected by a password") : QStringLiteral("文件有密码保护");
    case ReadFault::Unsupported:
        return english ? QStringLiteral("the workbook's version is not supported (Excel 5 or later is)")
                       : QStringLiteral("不支持该版本的工作簿（须为Excel 5及以后版本）");
    case ReadFault::NoSheet:
        return english ? QStringLiteral("the workbook has no worksheet") : QStringLiteral("没有工作表");
    case ReadFault::Damaged:
        return english ? QStringLiteral("the workbook is damaged") : QStringLiteral("工作簿已损坏");
    case ReadFault::TooLarge:
        return english ? QStringLiteral("the worksheet is larger than an .xls sheet holds")
                       : QStringLiteral("工作表超出.xls文件的容量");
    }
    return {};
}

void WriteCompoundFile(const QString& path, const QByteArray& workbookStream)
{
    initGsf();

    const QString target = QFileInfo(path).absoluteFilePath();
    const QString temp = target + QStringLiteral(".part");
    const QByteArray tempName = QFile::encodeName(temp);
    auto failure = [&](const QString& reason) {
        QFile::remove(temp);
        return KvError(QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(target), reason));
    };

    GError* err = nullptr;
    GsfOutput* file = gsf_output_stdio_new(tempName.constData(), &err);
    if (!file) {
        const QString reason = err ? QString::fromUtf8(err->message) : QString();
        if (err)
            g_error_free(err);
        throw failure(reason);
    }
    GsfOutfile* ole = gsf_outfile_msole_new(file);
    GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
    bool ok = child && gsf_output_write(child, static_cast<size_t>(workbookStream.size()),
                                        reinterpret_cast<const guint8*>(workbookStream.constData()));
    QString reason;
    auto noteError = [&](GsfOutput* o) {
        if (reason.isEmpty() && o && gsf_output_error(o))
            reason = QString::fromUtf8(gsf_output_error(o)->message);
    };
    noteError(child);
    if (child) {
        ok = gsf_output_close(child) && ok;
        noteError(child);
        g_object_unref(child);
    }
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    noteError(GSF_OUTPUT(ole));
    g_object_unref(ole);
    if (!gsf_output_is_closed(file))
        ok = gsf_output_close(file) && ok;
    noteError(file);
    g_object_unref(file);
    if (!ok)
        throw failure(reason.isEmpty() ? QStringLiteral("写入失败") : reason);

    // rename() replaces an older file in one step.
    if (std::rename(tempName.constData(), QFile::encodeName(target).constData()) != 0)
        throw failure(QString::fromLocal8Bit(std::strerror(errno)));
}

QByteArray LoadWorkbookStream(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw ReadError(ReadFault::Unreadable);
    initGsf();
    GsfPtr<GsfInput> input(gsf_input_stdio_new(QFile::encodeName(path).constData(), nullptr));
    if (!input)
        throw ReadError(ReadFault::Unreadable);
    GsfPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), nullptr));
    if (!ole)
        throw ReadError(ReadFault::NotWorkbook);

    // "Workbook" (Excel 97 and later) before "Book" (Excel 5 and 95).
    int found = -1;
    const int children = gsf_infile_num_children(ole.get());
    for (int i = 0; i < children; ++i) {
        const char* name = gsf_infile_name_by_index(ole.get(), i);
        if (!name)
            continue;
        const QString n = QString::fromUtf8(name);
        if (n.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
        if (found < 0 && n.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0)
            found = i;
    }
    if (found < 0)
        throw ReadError(ReadFault::NotWorkbook);
    GsfPtr<GsfInput> stream(gsf_infile_child_by_index(ole.get(), found));
    if (!stream)
        throw ReadError(ReadFault::Damaged);
    const gsf_off_t size = gsf_input_size(stream.get());
    // A stream is never longer than the file that holds it.
    if (size <= 0 || size > info.size())
        throw ReadError(ReadFault::Damaged);
    if (size > kMaxStreamBytes)
        throw ReadError(ReadFault::TooLarge);
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (!gsf_input_read(stream.get(), static_cast<size_t>(size), reinterpret_cast<guint8*>(out.data())))
        throw ReadError(ReadFault::Damaged);
    return out;
}

} // namespace xls
