#pragma once
#include <QString>

#include "settings/RunValues.h"

#include <functional>
#include <memory>

class KVBindData;

// The process-wide objects of a management program, created at start-up and
// released at shut-down in a fixed order.
class ApplicationCore {
public:
    struct Options {
        bool ledUnits = true; // the LED information screens (not in the English edition)
        // Fills CommonStr in place of Res.ini through the settings-file reader
        // (the English edition and the set-up tool use the resource dictionary).
        std::function<void()> loadCommonTexts;
    };

    explicit ApplicationCore(Options options);
    ApplicationCore() : ApplicationCore(Options{}) {}
    ~ApplicationCore();
    ApplicationCore(const ApplicationCore&) = delete;
    ApplicationCore& operator=(const ApplicationCore&) = delete;

    // Start-up: first removes what a killed restore left beside the embedded
    // database. False when the controller component cannot be created: then
    // nothing else was created or read, and shut-down writes nothing.
    bool InitApplicationCore();
    bool componentAvailable() const { return m_componentAvailable; }

    // Shut-down. writeBack false: ended by a newer copy, no settings written.
    void DoneApplicationCore(bool writeBack = true);

private:
    Options m_options;
    bool m_started = false;
    bool m_done = false;
    bool m_componentAvailable = false;
    std::unique_ptr<KVBindData> m_bindData;
};

// True when the controller component named in the settings can be created.
bool IsControllerComponentAvailable();
