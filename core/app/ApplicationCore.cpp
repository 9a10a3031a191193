/*
 * Builds the process-wide objects at start-up and releases them once at shut-down. Start-up first
 * deletes leftover restore and backup copies beside an embedded database and prepares the LED
 * list. It stops early if the controller component is unavailable. Otherwise it loads run values
 * with a snapshot, loads the common texts, then creates the global BLL, the bind data and
 * KVBind6100. Shut-down can write back only the run values that differ from the snapshot, then
 * frees the globals and stops the LED sender. The destructor runs shut-down without writing if
 * start-up ran and shut-down did not.
 */
#include "ApplicationCore.h"

#include "CommonStr.h"
#include "ResIni.h"
#include "bll/KVBLL.h"
#include "common/AppPath.h"
#include "common/ProgramKind.h"
#include "controller/KVBind.h"
#include "controller/KVBind6100.h"
#include "bll/KVBindBLLData.h"
#include "controller/KVBindSettings.h"
#include "db/FileBackup.h"
#include "led/LedDefine.h"
#include "led/LedPacket.h"
#include "led/LedShowThread2.h"

#include <cstdio>

bool IsControllerComponentAvailable()
{
    KVBindSettings settings;
    // Settings are read fresh on every call.
    LoadKVBindSettings(settings);
    return IsKVBindComponentAvailable(settings);
}

ApplicationCore::ApplicationCore(Options options)
    : m_options(options)
{
}

ApplicationCore::~ApplicationCore()
{
    // A core that was never started releases nothing.
    if (m_started && !m_done)
        DoneApplicationCore(false);
}

bool ApplicationCore::InitApplicationCore()
{
    m_started = true;
    // Cleared before anything can fail, so a start-up that returns false leaves no valid snapshot
    // and shut-down writes nothing.
    StoredRunValues() = TStoredRunValues(); // nothing read yet: nothing to write back
    {
        // A restore or backup killed midway left its copy beside the
        // database or in BACKUP.
        TSqalorInfo db;
        LoadDBSettings(db);
        if (db.isEmbedded()) {
            RemoveLeftoverRestoreFiles(db.resolvedDBFile());
            RemoveLeftoverBackupFiles(GetAppPath() + QStringLiteral("BACKUP"), db.resolvedDBFile());
        }
    }
    // LED units first: settings, then the (empty) datagram list.
    if (m_options.ledUnits) {
        LoadLedConfig();
        LedPacketList.clear();
    }
    m_componentAvailable = IsControllerComponentAvailable();
    // Returns after the leftover cleanup and LED set-up, before run values, texts or BLL exist.
    if (!m_componentAvailable)
        return false;

    LoadRunValues(RunValues);
    // Shut-down compares against this snapshot to save only changed values.
    StoredRunValues() = SnapshotRunValues(RunValues);

    if (m_options.loadCommonTexts) {
        m_options.loadCommonTexts();
    } else {
        OpenResIni(IsEnglishEdition() ? QStringLiteral("ResEn.ini") : QStringLiteral("Res.ini"));
        LoadCommonTexts();
    }

    BLL = new TKVBLL(RunValues.DBSettings);
    // Created before KVBind6100, which is given its raw pointer. It stays owned by the core until
    // the core is destroyed.
    m_bindData = std::make_unique<KVBindBLLData>(); // follows BLL when it is made anew
    KVBind6100 = new TKVBind6100(m_bindData.get());
    return true;
}

void ApplicationCore::DoneApplicationCore(bool writeBack)
{
    if (m_done)
        return;
    // Set first, so a second call, including the destructor's, returns at once.
    m_done = true;
    if (writeBack && StoredRunValues().valid) {
        QString error;
        if (!SaveChangedRunValues(RunValues, StoredRunValues(), &error))
            std::fprintf(stderr, "KVR6100.ini: %s\n", error.toLocal8Bit().constData());
    }
    StoredRunValues() = TStoredRunValues();
    delete BLL;
    BLL = nullptr;
    // The bind data this object points to is not freed here; the core keeps it.
    delete KVBind6100;
    KVBind6100 = nullptr;
    CloseResIni();
    if (m_options.ledUnits) {
        StopLedSendThread(); // the sender ends before its list goes
        LedPacketList.clear();
    }
}
