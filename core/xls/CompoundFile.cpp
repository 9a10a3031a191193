/*
 * Moves a workbook stream into and out of an OLE2 compound file through libgsf, and turns read and
 * write faults into English or Chinese sentences. WriteCompoundFile builds the whole file under a
 * ".part" name beside the target and renames it over the target only after every write and close
 * succeeded; any failure deletes the partial file first. LoadWorkbookStream opens the compound
 * file, picks the workbook stream by name, checks its size against the file and kMaxStreamBytes,
 * and reads it whole. Both call initGsf before any other libgsf call.
 */
#include "CompoundFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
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
    // The static local's initialiser runs gsf_init once, on the first call, and C++ makes that
    // initialisation thread-safe, so the reader and writer can both call initGsf freely.
    static const bool initialised = [] {
        gsf_init();
        return true;
    }();
    (void)initialised;
}

// Deleter for GsfPtr: the libgsf objects are GObjects, so they are released by dropping a
// reference with g_object_unref, never with delete.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GsfPtr = std::unique_ptr<T, Unref>;

} // namespace

// One sentence per fault; the Chinese one becomes ReadError's message. The empty string after the
// switch only serves a value outside the enum.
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

namespace {

// Why a file could not be written, from the system's error number; the lower
// layer's own words only for the rest.
QString WriteReasonText(int systemError, const QString& detail, bool english)
{
    // Common error numbers get a short sentence of their own, with pairs that mean the same thing
    // to the user sharing one. Other numbers fall back to the system's text with the number, then
    // to libgsf's message, then to a bare failure.
    switch (systemError) {
    case ENOENT:
    case ENOTDIR: return english ? QStringLiteral("the folder does not exist") : QStringLiteral("文件夹不存在");
    case EACCES:
    case EPERM: return english ? QStringLiteral("permission denied") : QStringLiteral("没有写入权限");
    case ENOSPC:
    case EDQUOT: return english ? QStringLiteral("the disk is full") : QStringLiteral("磁盘空间不足");
    case EROFS: return english ? QStringLiteral("the disk is read-only") : QStringLiteral("磁盘是只读的");
    case EISDIR: return english ? QStringLiteral("a folder of that name is in the way") : QStringLiteral("已有同名的文件夹");
    case ENAMETOOLONG: return english ? QStringLiteral("the file name is too long") : QStringLiteral("文件名太长");
    default: break;
    }
    if (systemError > 0) {
        const QString system = QString::fromUtf8(g_strerror(systemError));
        return english ? QStringLiteral("writing failed (error %1: %2)").arg(QString::number(systemError), system)
                       : QStringLiteral("写入失败（错误码 %1：%2）").arg(QString::number(systemError), system);
    }
    // detail is used only when there is no error number, for instance a libgsf error outside its
    // output domain, where codeOf gives 0.
    if (!detail.isEmpty())
        return english ? QStringLiteral("writing failed (%1)").arg(detail) : QStringLiteral("写入失败（%1）").arg(detail);
    return english ? QStringLiteral("writing failed") : QStringLiteral("写入失败");
}

} // namespace

// Only the fields that the fault uses are read: sheet and limit for the size faults, sheet alone
// for DuplicateSheet, and file, systemError and detail for CannotWrite. The path is shown with the
// platform's separators.
QString WriteFaultText(WriteFault fault, const WriteFaultDetails& d, bool english)
{
    switch (fault) {
    case WriteFault::NoSheet:
        return english ? QStringLiteral("The workbook has no worksheet") : QStringLiteral("工作簿没有工作表");
    case WriteFault::TooManyRows:
        return (english ? QStringLiteral("The worksheet \"%1\" has more than %2 rows") : QStringLiteral("工作表“%1”超过 %2 行"))
            .arg(d.sheet, QString::number(d.limit));
    case WriteFault::TooManyColumns:
        return (english ? QStringLiteral("The worksheet \"%1\" has more than %2 columns") : QStringLiteral("工作表“%1”超过 %2 列"))
            .arg(d.sheet, QString::number(d.limit));
    case WriteFault::CellTooLong:
        return (english ? QStringLiteral("A cell of the worksheet \"%1\" has more than %2 characters")
                        : QStringLiteral("工作表“%1”中有单元格超过 %2 个字符"))
            .arg(d.sheet, QString::number(d.limit));
    case WriteFault::DuplicateSheet:
        return (english ? QStringLiteral("Two worksheets are named %1") : QStringLiteral("工作表名称重复：%1")).arg(d.sheet);
    case WriteFault::CannotWrite:
        return (english ? QStringLiteral("Cannot write the file %1: %2") : QStringLiteral("无法写入文件 %1：%2"))
            .arg(QDir::toNativeSeparators(d.file), WriteReasonText(d.systemError, d.detail, english));
    }
    return {};
}

void WriteCompoundFile(const QString& path, const QByteArray& workbookStream)
{
    initGsf();

    // An absolute target lets the fault message name the full path. The temporary file sits beside
    // it, e.g. out.xls.part in the same folder, so the final rename stays in one folder.
    const QString target = QFileInfo(path).absoluteFilePath();
    const QString temp = target + QStringLiteral(".part");
    const QByteArray tempName = QFile::encodeName(temp);
    // Every failure path deletes the partial temporary file before building the error. The lambda
    // returns the error for the caller to throw.
    auto failure = [&](int systemError, const QString& detail) {
        QFile::remove(temp);
        return WriteError(WriteFault::CannotWrite, {QString(), 0, target, systemError, detail});
    };
    // libgsf reports the system's error number as the code of its own errors.
    auto codeOf = [](const GError* e) { return e && e->domain == gsf_output_error_id() && e->code > 0 ? e->code : 0; };

    GError* err = nullptr;
    // On failure err is filled; its code and message are copied before it is freed, and then the
    // error is thrown.
    GsfOutput* file = gsf_output_stdio_new(tempName.constData(), &err);
    if (!file) {
        const int code = codeOf(err);
        const QString detail = err ? QString::fromUtf8(err->message) : QString();
        if (err)
            g_error_free(err);
        throw failure(code, detail);
    }
    // The compound-file writer wraps file; its single child stream is named "Workbook", the first
    // name LoadWorkbookStream looks for.
    GsfOutfile* ole = gsf_outfile_msole_new(file);
    GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
    // When there is no child the write is skipped and ok is false, but the closes below still run
    // so every object is released.
    bool ok = child && gsf_output_write(child, static_cast<size_t>(workbookStream.size()),
                                        reinterpret_cast<const guint8*>(workbookStream.constData()));
    QString reason;
    int reasonCode = 0;
    // Keeps only the first error seen, checking the child first, then the compound file, then the
    // stdio file. reasonCode stays 0 when that error is not from libgsf's output domain.
    auto noteError = [&](GsfOutput* o) {
        if (reason.isEmpty() && o && gsf_output_error(o)) {
            reason = QString::fromUtf8(gsf_output_error(o)->message);
            reasonCode = codeOf(gsf_output_error(o));
        }
    };
    noteError(child);
    if (child) {
        // Each close result is and-ed into ok after the call, so a close still runs after an
        // earlier failure and its own failure also counts.
        ok = gsf_output_close(child) && ok;
        noteError(child);
        g_object_unref(child);
    }
    // The compound file is closed after its child. The is_closed check below keeps file from being
    // closed twice if this close already closed it.
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    noteError(GSF_OUTPUT(ole));
    g_object_unref(ole);
    if (!gsf_output_is_closed(file))
        ok = gsf_output_close(file) && ok;
    noteError(file);
    g_object_unref(file);
    // Any failed write or close throws before the rename, so the target is never replaced by an
    // incomplete file.
    if (!ok)
        throw failure(reasonCode, reason);

    // rename() replaces an older file in one step.
    if (std::rename(tempName.constData(), QFile::encodeName(target).constData()) != 0)
        throw failure(errno, QString());
}

QByteArray LoadWorkbookStream(const QString& path)
{
    const QFileInfo info(path);
    // isFile rejects folders and missing paths before libgsf is touched; both count as Unreadable.
    if (!info.isFile())
        throw ReadError(ReadFault::Unreadable);
    initGsf();
    // GsfPtr releases the input, and later the compound file and stream, on every throw below.
    GsfPtr<GsfInput> input(gsf_input_stdio_new(QFile::encodeName(path).constData(), nullptr));
    if (!input)
        throw ReadError(ReadFault::Unreadable);
    // A file that libgsf cannot open as a compound file is reported as NotWorkbook, not Damaged.
    GsfPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), nullptr));
    if (!ole)
        throw ReadError(ReadFault::NotWorkbook);

    // "Workbook" (Excel 97 and later) before "Book" (Excel 5 and 95).
    int found = -1;
    // A "Workbook" child ends the search at once, while a "Book" child is kept only if nothing was
    // found before it. With both present, "Workbook" therefore wins in either order.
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
    // This is checked after the damage test, so a stream claiming more bytes than its file is
    // reported Damaged even above the 256 MiB limit.
    if (size > kMaxStreamBytes)
        throw ReadError(ReadFault::TooLarge);
    // The buffer is left uninitialised because the single read must fill all size bytes, or the
    // read fails as Damaged.
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (!gsf_input_read(stream.get(), static_cast<size_t>(size), reinterpret_cast<guint8*>(out.data())))
        throw ReadError(ReadFault::Damaged);
    return out;
}

} // namespace xls
