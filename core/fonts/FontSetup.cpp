/*
 * Points the Chinese font families that the programs request at one installed CJK font, so their
 * text still renders where those families are absent.
 */
#include "FontSetup.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

void SetupFontSubstitutions()
{
    const QStringList candidates = {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),
                                    QStringLiteral("Noto Sans CJK SC")};
    QString installed;
    const QStringList families = QFontDatabase::families();
    for (const QString& c : candidates) {
        if (families.contains(c, Qt::CaseInsensitive)) {
            installed = c;
            break;
        }
    }
    // When none of the candidates is installed, the first one is still used as the substitute.
    if (installed.isEmpty())
        installed = candidates.first();
    const QStringList named = {QStringLiteral("宋体"), QStringLiteral("新宋体"), QStringLiteral("微软雅黑"),
                               QStringLiteral("SimSun"), QStringLiteral("NSimSun"), QStringLiteral("Microsoft YaHei")};
    for (const QString& n : named)
        QFont::insertSubstitution(n, installed);
}
