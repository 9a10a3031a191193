#pragma once
#include <QString>
#include <array>

class IniFile;

// Database connection settings.
struct TSqalorInfo {
    int DBType = 0;          // 1 embedded file database; any other value SQL Server
    QString DBFile;          // the embedded database file as stored
    QString Server;
    bool IsWindowsLogin = false;
    QString DataBase;
    QString UserName;
    QString Password;        // clear in memory; protected in the file
    QString DateQuote;       // delimiter of dates in where texts
    QString ConnectionString; // description of the connection; never holds the password

    bool isEmbedded() const { return DBType == 1; }
    // The embedded database file with "\" turned to "/" and a relative name
    // taken from the program folder.
    QString resolvedDBFile() const;
};

constexpr int kFunctionSwitchCount = 26;
// Element n is key "n+1" of section Setting.
using TFunctionSwitches = std::array<bool, kFunctionSwitchCount>;

struct TPhotoSettings {
    int Count = 3;
    int FontSize = 11;
    int MessageHeight = 175;
    int FormHeight = 400;
    int FormWidth = 1000;
    // Count within 1..5, whatever the file held.
    int clampedCount() const;
};

struct TIDMsgPhoto {
    int ID = 0;
    QString Detail;
    QString PhotoFile;
    bool Granted = false;
};

constexpr int kPhotoRingSize = 5;
struct TIdMsgPhotoList {
    int Count = 0;
    std::array<TIDMsgPhoto, kPhotoRingSize> Items;
};

constexpr int kLanguageTextCapacity = 1000;
struct TLanguageStr {
    int Count = 0;
    std::array<QString, kLanguageTextCapacity> Texts; // text n is element n-1
    QString text(int n) const { return n >= 1 && n <= kLanguageTextCapacity ? Texts[n - 1] : QString(); }
};

// Passwords and codes that used to be built in; section "Security".
struct TSecuritySettings {
    QString DBFilePassword = QStringLiteral("730952");
    QString ExtFunctionsPassword;   // salted hash; empty: the default "4830"
    QString DefaultPin = QStringLiteral("902716");
    QString DuressPassword = QStringLiteral("417305");
};

struct TRunValues {
    TSqalorInfo DBSettings;
    bool LoginOK = false;
    bool ShowWelcome = false;
    bool RestartRequested = false;
    QString OperatorName;
    bool English = false;
    TFunctionSwitches FunctionSwitches{};
    TPhotoSettings PhotoSettings;
    TIdMsgPhotoList PhotoMessages;
    TLanguageStr LanguageTexts;
    TSecuritySettings Security;
};

// The process-wide settings record.
extern TRunValues RunValues;

// File names beside the program.
QString RunValuesFilePath();   // KVR6100.ini
QString SecretKeyFilePath();   // key of the protected password
QString LanguageFilePath();    // en.ini
QString LedInOutFilePath();    // LedInOut.ini

// How many Setting keys this program knows (26, or 25 in the English edition and the set-up tool).
int KnownFunctionSwitchCount();

void LoadRunValues(TRunValues& values);
// Writes ShowWelcome, section DB, the function switches and the photo
// settings; false with *error when the file cannot be written.
bool SaveRunValues(const TRunValues& values, QString* error = nullptr);

// Section DB of KVR6100.ini (login included) with its connection info built.
void LoadDBSettings(TSqalorInfo& db);
// Writes the keys of section DB whose values differ from was (what the
// database settings dialog showed), so every other line of the file, and
// what another program saved meanwhile, stays as it is.
bool SaveDBSettings(const TSqalorInfo& db, const TSqalorInfo& was, QString* error = nullptr);

void LoadDisplaySettings(TFunctionSwitches& switches);
bool SaveDisplaySettings(const TFunctionSwitches& switches, QString* error = nullptr);
void SetDefaultPhotoSettings(TPhotoSettings& photo);
void LoadPhotoSettings(TPhotoSettings& photo);
bool SavePhotoSettings(const TPhotoSettings& photo, QString* error = nullptr);
void LoadLanguageTexts(TLanguageStr& texts);
void LoadSecuritySettings(TSecuritySettings& security);
bool SaveSecuritySettings(const TSecuritySettings& security, QString* error = nullptr);
// Checks the extended-functions password against the stored hash (or the default).
bool CheckExtFunctionsPassword(const TSecuritySettings& security, const QString& typed);

// Fills DateQuote and ConnectionString from the other fields.
void BuildConnectionInfo(TSqalorInfo& info);
// The ODBC connection text for SQL Server through FreeTDS, with every value
// quoted; it holds the password, so it is built when connecting and never kept.
QString OdbcConnectionText(const TSqalorInfo& info);

// The stored fields of KVR6100.ini as last read or written, so that shut-down
// writes back only what this run changed.
struct TStoredRunValues {
    bool valid = false;
    bool ShowWelcome = false;
    TSqalorInfo DB;
    TFunctionSwitches FunctionSwitches{};
    TPhotoSettings PhotoSettings;
    bool PasswordStoredClear = false; // the file still holds an unprotected password
};
TStoredRunValues SnapshotRunValues(const TRunValues& values);
// Writes each key whose value differs from last; updates last on success.
bool SaveChangedRunValues(const TRunValues& values, TStoredRunValues& last, QString* error = nullptr);
// What this process last read from or wrote to KVR6100.ini for RunValues:
// start-up fills it, every save of RunValues (or of its switches or photo
// settings) updates it, and shut-down writes back only what differs from it.
TStoredRunValues& StoredRunValues();
