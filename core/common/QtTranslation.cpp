/*
 * Sets up Qt's own translation and the default locale from the program kind.
 */
#include "QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallChineseQtTranslation()
{
    static QTranslator* translator = nullptr;
    // Once a translator is installed, later calls return true without loading again; a failed load
    // stores nothing, so the next call tries again.
    if (translator)
        return true;
    // Parented to the application object; a failed load deletes it at once.
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}

QLocale EditionLocale(ProgramKind kind)
{
    if (kind == ProgramKind::ManagementEnglish)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return QLocale(QLocale::Chinese, QLocale::China);
}

void UseEditionLocale(ProgramKind kind)
{
    QLocale::setDefault(EditionLocale(kind));
}
