#pragma once
// The door functions of the access-control area: alarms and linkage,
// passwords, anti-passback, interlock, multi-card and first-card opening.
class TMainForm;
class TfmWarnSetForm;
class TfmPasswordManagerForm;
class TfmAntiBackManagerForm;
class TfmInterLockManagerForm;
class TfmMultCardManagerForm;
class TfmFirstCardManagerForm;

// The dialogs, each created on first use and kept.
struct TDoorsArea {
    TfmWarnSetForm* warnSet = nullptr;
    TfmPasswordManagerForm* passwords = nullptr;
    TfmAntiBackManagerForm* antiBack = nullptr;
    TfmInterLockManagerForm* interLock = nullptr;
    TfmMultCardManagerForm* moreCards = nullptr;
    TfmFirstCardManagerForm* firstCard = nullptr;
};

// The area of this process's main window (null before it is installed).
TDoorsArea* DoorsArea();
void InstallDoorsArea(TMainForm* main);
