#pragma once

class TMainForm;
class TControlSegPage;
class TPrivilegePage;

struct TAccessArea {
    TPrivilegePage* privileges = nullptr;
    TControlSegPage* segments = nullptr;
};

// Hangs the privileges page, the privilege manager and the time segments page
// on the access-control area.
TAccessArea InstallAccessArea(TMainForm* main);
