/*
 * Removes --window-manager from the arguments and, unless tests are only listed, starts an
 * XSession and picks the xcb platform; otherwise offscreen is used unless QT_QPA_PLATFORM is
 * already set. The QApplication lives in an inner block, so it is destroyed before the session
 * that holds its display.
 */
#include "support/XSession.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>

// Widget tests run on a real QApplication: offscreen, or with
// --window-manager on an X server of their own with a window manager.
int main(int argc, char** argv)
{
    bool withManager = false, listing = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window-manager") == 0) {
            withManager = true;
            continue;
        }
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
        argv[kept++] = argv[i];
    }
    argc = kept;
    // kept never exceeds the original argc, so this slot exists and restores the null end main's
    // argv must have.
    argv[argc] = nullptr;
    std::optional<XSession> session;
    if (withManager && !listing) {
        std::string error;
        if (!session.emplace().start(&error)) {
            std::fprintf(stderr, "no X session: %s\n", error.c_str());
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    int code = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        code = RUN_ALL_TESTS();
    }
    return code;
}
