// Lumaflo: finds LED display boards and reads and sets their settings.
//   Lumaflo [--ntp-servers HOST[:PORT],HOST[:PORT]]
#include "fonts/FontSetup.h"
#include "LumafloWindow.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <cstring>

// Starts the Qt application, sets up font substitutions and reads the arguments: each
// `--ntp-servers` must be followed by a valid server list, and a later one replaces an earlier
// one. A bad list, a trailing `--ntp-servers` without a value, or any other argument prints to
// stderr and exits with 2 before any window exists. Otherwise the window is centred on the primary
// screen's available area and the event loop runs.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetupFontSubstitutions();
    led::LumafloOptions options;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--ntp-servers" && i + 1 < args.size()) {
            const auto servers = led::ParseNtpServers(args[++i].toStdString());
            if (!servers) {
                std::fprintf(stderr, "Lumaflo: --ntp-servers expects HOST[:PORT],HOST[:PORT]\n");
                return 2;
            }
            options.ntpServers = *servers;
        } else {
            std::fprintf(stderr, "usage: Lumaflo [--ntp-servers HOST[:PORT],HOST[:PORT]]\n");
            return 2;
        }
    }
    led::LumafloWindow window(options);
    if (QScreen* screen = app.primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return app.exec();
}
