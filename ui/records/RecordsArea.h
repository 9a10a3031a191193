#pragma once

class TMainForm;
class TSwipeRecordPage;

// Hangs the raw swipe record page ("查询原始记录") on the operations area.
TSwipeRecordPage* InstallRecordsArea(TMainForm* main);
