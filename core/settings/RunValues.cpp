/*
 * Loads and saves the program's settings in KVR6100.ini. RunValues holds the live values, and
 * StoredRunValues holds a snapshot of what the file held at the last load or save.
 * SaveChangedRunValues compares against that snapshot and writes only changed keys, so edits made
 * meanwhile by another program to other keys are kept. The database password is stored protected
 * with the key file, and g_passwordStoredClear records that the file held it in clear, so a later
 * save can rewrite it protected. Every save writes into an IniFile and commits once, and a failure
 * leaves *error set.
 */
#include "RunValues.h"

#include "common/AppPath.h"
#include "common/IniFile.h"
#include "common/ProgramKind.h"
#include "common/Secrets.h"

#include <QDir>
#include <QFileInfo>

// The live settings shared by the whole program. LoadRunValues fills them.
TRunValues RunValues;

namespace {

const QString kDB = QStringLiteral("DB");
const QString kSetting = QStringLiteral("Setting");
const QString kPhoto = QStringLiteral("Photo");
const QString kSecurity = QStringLiteral("Security");

// What the last load saw of the password in the file.
bool g_passwordStoredClear = false;

void readDB(const IniFile& ini, TSqalorInfo& db)
{
    db.DBType = ini.readInteger(kDB, QStringLiteral("DBType"), 1);
    db.DBFile = ini.readString(kDB, QStringLiteral("DBFile"), QStringLiteral(".\\Vendril5400.mdb"));
    db.IsWindowsLogin = ini.readBool(kDB, QStringLiteral("IsWindowsLogin"), false);
    db.Server = ini.readString(kDB, QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    db.DataBase = ini.readString(kDB, QStringLiteral("DataBase"), QStringLiteral("AccessData"));
    db.UserName = ini.readString(kDB, QStringLiteral("UserName"), QStringLiteral("sa"));
    const QString stored = ini.readString(kDB, QStringLiteral("Password"));
    // Clear means non-empty and not in the protected form.
    g_passwordStoredClear = !stored.isEmpty() && !IsProtectedText(stored);
    bool ok = true;
    db.Password = UnprotectText(stored, SecretKeyFilePath(), &ok);
    if (!ok)
        db.Password.clear(); // the key is gone: the login fails and says so
}

bool writePassword(IniFile& ini, const QString& password, QString* error)
{
    QString stored;
    if (!password.isEmpty()) {
        // An empty result from ProtectText counts as failure, and the password key is then left
        // unwritten. An empty password is stored as an empty value, unprotected.
        stored = ProtectText(password, SecretKeyFilePath(), error);
        if (stored.isEmpty())
            return false;
    }
    ini.writeString(kDB, QStringLiteral("Password"), stored);
    return true;
}

// The keys of section DB the settings dialog edits, with their fields (the
// password apart).
template <class F>
void forEachDBKey(F&& f)
{
    // The one key list used by writeDB, writeChangedDB and SaveDBSettings, so the keys compared,
    // written and copied into the snapshot always match. A new entry also needs a writeDBKey
    // overload for its field's type.
    f("DBType", &TSqalorInfo::DBType);
    f("DBFile", &TSqalorInfo::DBFile);
    f("IsWindowsLogin", &TSqalorInfo::IsWindowsLogin);
    f("Server", &TSqalorInfo::Server);
    f("DataBase", &TSqalorInfo::DataBase);
    f("UserName", &TSqalorInfo::UserName);
}

void writeDBKey(IniFile& ini, const char* key, int v)
{
    ini.writeInteger(kDB, QLatin1String(key), v);
}

void writeDBKey(IniFile& ini, const char* key, bool v)
{
    ini.writeBool(kDB, QLatin1String(key), v);
}

void writeDBKey(IniFile& ini, const char* key, const QString& v)
{
    ini.writeString(kDB, QLatin1String(key), v);
}

void writeDB(IniFile& ini, const TSqalorInfo& db)
{
    // The overload is chosen by the type of db.*field: int, bool or QString.
    forEachDBKey([&](const char* key, auto field) { writeDBKey(ini, key, db.*field); });
}

// Writes the keys of section DB whose values differ from was; *passwordWritten
// says whether the password was among them.
bool writeChangedDB(IniFile& ini, const TSqalorInfo& db, const TSqalorInfo& was, bool* passwordWritten, QString* error)
{
    forEachDBKey([&](const char* key, auto field) {
        if (db.*field != was.*field)
            writeDBKey(ini, key, db.*field);
    });
    *passwordWritten = db.Password != was.Password;
    // On a protect failure this returns false with the other keys already set in ini. The callers
    // then return before commit, so the file stays as it was.
    return !*passwordWritten || writePassword(ini, db.Password, error);
}

void readSwitches(const IniFile& ini, TFunctionSwitches& switches)
{
    for (int i = 0; i < kFunctionSwitchCount; ++i) {
        // Keys 11 and 12 (indexes 10 and 11) default to off; every other switch defaults to on.
        // Keys are 1-based.
        const bool def = !(i == 10 || i == 11);
        // Indexes past this program's known count are never read and just take their default.
        switches[i] = i < KnownFunctionSwitchCount() ? ini.readBool(kSetting, QString::number(i + 1), def) : def;
    }
}

void writeSwitch(IniFile& ini, int i, bool on)
{
    ini.writeBool(kSetting, QString::number(i + 1), on);
}

void readPhoto(const IniFile& ini, TPhotoSettings& p)
{
    // Defaults come from a default-built TPhotoSettings, so a missing key keeps the struct's own
    // default.
    TPhotoSettings d;
    p.Count = ini.readInteger(kPhoto, QStringLiteral("Count"), d.Count);
    p.FontSize = ini.readInteger(kPhoto, QStringLiteral("FontSize"), d.FontSize);
    p.MessageHeight = ini.readInteger(kPhoto, QStringLiteral("MessageHeight"), d.MessageHeight);
    p.FormHeight = ini.readInteger(kPhoto, QStringLiteral("FormHeight"), d.FormHeight);
    p.FormWidth = ini.readInteger(kPhoto, QStringLiteral("FormWidth"), d.FormWidth);
}

void writePhoto(IniFile& ini, const TPhotoSettings& p)
{
    ini.writeInteger(kPhoto, QStringLiteral("Count"), p.Count);
    ini.writeInteger(kPhoto, QStringLiteral("FontSize"), p.FontSize);
    ini.writeInteger(kPhoto, QStringLiteral("MessageHeight"), p.MessageHeight);
    ini.writeInteger(kPhoto, QStringLiteral("FormHeight"), p.FormHeight);
    ini.writeInteger(kPhoto, QStringLiteral("FormWidth"), p.FormWidth);
}

} // namespace

QString TSqalorInfo::resolvedDBFile() const
{
    return ResolveProgramPath(DBFile);
}

int TPhotoSettings::clampedCount() const
{
    // Example: Count 0 gives 1, and a Count above kPhotoRingSize gives kPhotoRingSize.
    return qBound(1, Count, kPhotoRingSize);
}

QString RunValuesFilePath()
{
    return GetAppPath() + QStringLiteral("KVR6100.ini");
}

QString SecretKeyFilePath()
{
    return GetAppPath() + QStringLiteral("KVR6100.key");
}

QString LanguageFilePath()
{
    return GetAppPath() + QStringLiteral("en.ini");
}

QString LedInOutFilePath()
{
    return GetAppPath() + QStringLiteral("LedInOut.ini");
}

int KnownFunctionSwitchCount()
{
    // The management program has one switch more than the other programs, 26 against 25.
    return CurrentProgramKind() == ProgramKind::Management ? 26 : 25;
}

void BuildConnectionInfo(TSqalorInfo& info)
{
    info.DateQuote = QStringLiteral("'");
    // Three forms: an embedded file, a Windows login, or a named user. None of them puts the
    // password into ConnectionString.
    if (info.isEmbedded()) {
        info.ConnectionString = QStringLiteral("SQLite;Data Source=%1").arg(info.resolvedDBFile());
    } else if (info.IsWindowsLogin) {
        info.ConnectionString = QStringLiteral("SQL Server;data source=%1;initial catalog=%2;Integrated Security=SSPI;")
                                    .arg(info.Server, info.DataBase);
    } else {
        info.ConnectionString = QStringLiteral("SQL Server;data source=%1;initial catalog=%2;User ID=%3")
                                    .arg(info.Server, info.DataBase, info.UserName);
    }
}

static QString odbcQuote(const QString& v)
{
    QString q = v;
    // Each value is wrapped in braces and any "}" is doubled, so ";" or "}" inside a value cannot
    // end the field early. For example, p}w;x becomes {p}}w;x}.
    q.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + q + QLatin1Char('}');
}

QString OdbcConnectionText(const TSqalorInfo& info)
{
    QString server = info.Server.trimmed();
    QString port;
    // "host,port" is the usual way of naming a port for SQL Server.
    if (server.contains(QLatin1Char(','))) {
        // Example: " srv , 2000 " gives server "srv" and port "2000". Without a comma, no PORT
        // field is written.
        port = server.section(QLatin1Char(','), 1).trimmed();
        server = server.section(QLatin1Char(','), 0, 0).trimmed();
    }
    QString text = QStringLiteral("DRIVER={FreeTDS};SERVER=%1;").arg(odbcQuote(server));
    if (!port.isEmpty())
        text += QStringLiteral("PORT=%1;").arg(odbcQuote(port));
    text += QStringLiteral("DATABASE=%1;UID=%2;PWD=%3;ClientCharset=UTF-8;")
                .arg(odbcQuote(info.DataBase), odbcQuote(info.UserName), odbcQuote(info.Password));
    return text;
}

void LoadRunValues(TRunValues& values)
{
    const IniFile ini(RunValuesFilePath());
    values.ShowWelcome = ini.readBool(QStringLiteral("Config"), QStringLiteral("ShowWelcome"), true);
    // The database-setup program leaves English as it was and loads no language texts.
    if (CurrentProgramKind() != ProgramKind::DatabaseSetup)
        values.English = ini.readBool(QStringLiteral("config"), QStringLiteral("English"), IsEnglishEdition());
    readDB(ini, values.DBSettings);
    readSwitches(ini, values.FunctionSwitches);
    readPhoto(ini, values.PhotoSettings);
    values.RestartRequested = false;
    values.OperatorName = QStringLiteral("abc");
    // Must follow readDB, because the connection text is built from the fields just read.
    BuildConnectionInfo(values.DBSettings);
    if (CurrentProgramKind() != ProgramKind::DatabaseSetup)
        LoadLanguageTexts(values.LanguageTexts);
    LoadSecuritySettings(values.Security);
}

// Writes every key, not just the changed ones. If protecting the password fails, nothing is
// committed.
bool SaveRunValues(const TRunValues& values, QString* error)
{
    IniFile ini(RunValuesFilePath());
    ini.writeBool(QStringLiteral("Config"), QStringLiteral("ShowWelcome"), values.ShowWelcome);
    writeDB(ini, values.DBSettings);
    if (!writePassword(ini, values.DBSettings.Password, error))
        return false;
    for (int i = 0; i < KnownFunctionSwitchCount(); ++i)
        writeSwitch(ini, i, values.FunctionSwitches[i]);
    writePhoto(ini, values.PhotoSettings);
    if (!ini.commit(error))
        return false;
    // The file now holds the password protected, or empty.
    g_passwordStoredClear = false;
    // The snapshot is refreshed only when the global values were saved and a snapshot already
    // exists. Saving another TRunValues leaves it alone.
    if (&values == &RunValues && StoredRunValues().valid)
        StoredRunValues() = SnapshotRunValues(values);
    return true;
}

void LoadDBSettings(TSqalorInfo& db)
{
    readDB(IniFile(RunValuesFilePath()), db);
    BuildConnectionInfo(db);
}

bool SaveDBSettings(const TSqalorInfo& db, const TSqalorInfo& was, QString* error)
{
    IniFile ini(RunValuesFilePath());
    bool passwordWritten = false;
    // Writes only the keys that differ from was. Nothing happens to the snapshot unless the commit
    // succeeds.
    if (!writeChangedDB(ini, db, was, &passwordWritten, error) || !ini.commit(error))
        return false;
    TStoredRunValues& stored = StoredRunValues();
    if (passwordWritten)
        g_passwordStoredClear = false;
    if (&db == &RunValues.DBSettings && stored.valid) {
        // What was written is what the file holds now.
        forEachDBKey([&](const char*, auto field) {
            if (db.*field != was.*field)
                stored.DB.*field = db.*field;
        });
        if (passwordWritten) {
            stored.DB.Password = db.Password;
            stored.PasswordStoredClear = false;
        }
    }
    return true;
}

void LoadDisplaySettings(TFunctionSwitches& switches)
{
    readSwitches(IniFile(RunValuesFilePath()), switches);
}

bool SaveDisplaySettings(const TFunctionSwitches& switches, QString* error)
{
    IniFile ini(RunValuesFilePath());
    for (int i = 0; i < KnownFunctionSwitchCount(); ++i)
        writeSwitch(ini, i, switches[i]);
    if (!ini.commit(error))
        return false;
    // The snapshot's switches are updated even while the snapshot is not valid.
    if (&switches == &RunValues.FunctionSwitches)
        StoredRunValues().FunctionSwitches = switches;
    return true;
}

void SetDefaultPhotoSettings(TPhotoSettings& photo)
{
    photo = TPhotoSettings();
}

void LoadPhotoSettings(TPhotoSettings& photo)
{
    readPhoto(IniFile(RunValuesFilePath()), photo);
}

bool SavePhotoSettings(const TPhotoSettings& photo, QString* error)
{
    IniFile ini(RunValuesFilePath());
    writePhoto(ini, photo);
    if (!ini.commit(error))
        return false;
    if (&photo == &RunValues.PhotoSettings)
        StoredRunValues().PhotoSettings = photo;
    return true;
}

void LoadLanguageTexts(TLanguageStr& texts)
{
    const IniFile ini(LanguageFilePath());
    const QString sec = QStringLiteral("config");
    // Count is clamped to 0..capacity. Texts past Count are cleared, so none is left over from an
    // earlier load. Keys run from 1.
    texts.Count = qBound(0, ini.readInteger(sec, QStringLiteral("Count"), 0), kLanguageTextCapacity);
    for (int n = 1; n <= kLanguageTextCapacity; ++n)
        texts.Texts[n - 1] = n <= texts.Count ? ini.readString(sec, QString::number(n)) : QString();
}

void LoadSecuritySettings(TSecuritySettings& s)
{
    const IniFile ini(RunValuesFilePath());
    const TSecuritySettings d;
    s.DBFilePassword = ini.readString(kSecurity, QStringLiteral("DBFilePassword"), d.DBFilePassword);
    // Unlike the other keys, this one has an empty default. CheckExtFunctionsPassword handles the
    // empty case.
    s.ExtFunctionsPassword = ini.readString(kSecurity, QStringLiteral("ExtFunctionsPassword"));
    s.DefaultPin = ini.readString(kSecurity, QStringLiteral("DefaultPin"), d.DefaultPin);
    s.DuressPassword = ini.readString(kSecurity, QStringLiteral("DuressPassword"), d.DuressPassword);
}

bool SaveSecuritySettings(const TSecuritySettings& s, QString* error)
{
    IniFile ini(RunValuesFilePath());
    ini.writeString(kSecurity, QStringLiteral("DBFilePassword"), s.DBFilePassword);
    QString ext = s.ExtFunctionsPassword;
    // Plain text is hashed before it is stored. A value already hashed, such as one loaded from
    // the file, is kept as is and never hashed twice.
    if (!ext.isEmpty() && !IsHashedSecret(ext))
        ext = HashSecret(ext);
    ini.writeString(kSecurity, QStringLiteral("ExtFunctionsPassword"), ext);
    ini.writeString(kSecurity, QStringLiteral("DefaultPin"), s.DefaultPin);
    ini.writeString(kSecurity, QStringLiteral("DuressPassword"), s.DuressPassword);
    return ini.commit(error);
}

bool CheckExtFunctionsPassword(const TSecuritySettings& security, const QString& typed)
{
    // An empty stored value falls back to a built-in one, so the check always has something to
    // verify against.
    const QString stored = security.ExtFunctionsPassword.isEmpty() ? QStringLiteral("4830") : security.ExtFunctionsPassword;
    return VerifySecret(typed, stored);
}

TStoredRunValues& StoredRunValues()
{
    // Built on first use. valid stays false until a snapshot is assigned to it.
    static TStoredRunValues stored;
    return stored;
}

TStoredRunValues SnapshotRunValues(const TRunValues& values)
{
    TStoredRunValues s;
    s.valid = true;
    s.ShowWelcome = values.ShowWelcome;
    s.DB = values.DBSettings;
    s.FunctionSwitches = values.FunctionSwitches;
    s.PhotoSettings = values.PhotoSettings;
    s.PasswordStoredClear = g_passwordStoredClear;
    return s;
}

bool SaveChangedRunValues(const TRunValues& values, TStoredRunValues& last, QString* error)
{
    // With no snapshot there is nothing to compare against: nothing is written, and the call
    // succeeds.
    if (!last.valid)
        return true;
    IniFile ini(RunValuesFilePath());
    const TSqalorInfo& db = values.DBSettings;
    const TSqalorInfo& was = last.DB;
    if (values.ShowWelcome != last.ShowWelcome)
        ini.writeBool(QStringLiteral("Config"), QStringLiteral("ShowWelcome"), values.ShowWelcome);
    bool passwordWritten = false;
    if (!writeChangedDB(ini, db, was, &passwordWritten, error))
        return false;
    if (!passwordWritten && last.PasswordStoredClear && !db.Password.isEmpty()) {
        // Protect the older clear password only while the file still holds
        // it: another program may have stored a new one meanwhile.
        const QString now = ini.readString(kDB, QStringLiteral("Password"));
        if (!IsProtectedText(now) && now == db.Password && !writePassword(ini, db.Password, error))
            return false;
    }
    for (int i = 0; i < KnownFunctionSwitchCount(); ++i)
        if (values.FunctionSwitches[i] != last.FunctionSwitches[i])
            writeSwitch(ini, i, values.FunctionSwitches[i]);
    const TPhotoSettings& p = values.PhotoSettings;
    const TPhotoSettings& q = last.PhotoSettings;
    // Each photo key paired with its new and last value, so only the keys that differ are written.
    const std::pair<const char*, std::pair<int, int>> photoKeys[] = {
        {"Count", {p.Count, q.Count}},
        {"FontSize", {p.FontSize, q.FontSize}},
        {"MessageHeight", {p.MessageHeight, q.MessageHeight}},
        {"FormHeight", {p.FormHeight, q.FormHeight}},
        {"FormWidth", {p.FormWidth, q.FormWidth}},
    };
    for (const auto& [key, vals] : photoKeys)
        if (vals.first != vals.second)
            ini.writeInteger(kPhoto, QLatin1String(key), vals.first);
    if (!ini.commit(error))
        return false;
    last = SnapshotRunValues(values);
    // Cleared even when the rewrite above was skipped, so a clear password stored by another
    // program is not rechecked on every later save.
    last.PasswordStoredClear = false;
    return true;
}
