/*
 * Runs all display tests under one QApplication, first pointing Qt's offscreen platform at a
 * screen file written per process, so window placement can be tested across two monitors.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// Offscreen runs get two screens side by side: 1600 x 900 and, to its right,
// 1920 x 1080. Another platform (Xvfb) keeps its own screens.
int main(int argc, char** argv)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        const QString config = QDir::temp().filePath(QStringLiteral("kv-display-screens-%1.json").arg(getpid()));
        QFile f(config);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(R"({"screens": [
  {"name": "main", "x": 0, "y": 0, "width": 1600, "height": 900, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
  {"name": "wall", "x": 1600, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
]})");
            f.close();
        }
        // This must happen before QApplication is built, because the platform is chosen then.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int code = RUN_ALL_TESTS();
    // The file is removed whatever the results, and even if it was never written.
    QFile::remove(QDir::temp().filePath(QStringLiteral("kv-display-screens-%1.json").arg(getpid())));
    return code;
}
