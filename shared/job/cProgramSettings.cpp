/*
 * Keeps the options dialog's settings as key and value text rows in the job store's settings
 * table. Load reads all rows into a hash and copies only the keys it knows over the members, so
 * unknown rows are ignored and missing keys keep their current values (the member defaults on a
 * fresh object). Save writes every option back with one upsert per key inside one transaction.
 * Booleans are stored as "1" or "0".
 */
#include "job/cProgramSettings.h"

#include "job/SqlStatement.h"
#include "job/cJobStore.h"

#include <QHash>

namespace quorin {

namespace {

// Load reads back only "1" as true, so this pair is the only text form the two sides share.
QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

cProgramSettings::cProgramSettings() : m_databasePath(cJobStore::DefaultDatabasePath())
{}

cProgramSettings::cProgramSettings(const QString &databasePath) : m_databasePath(databasePath)
{}

void cProgramSettings::Load()
{
    // Each call opens its own store on m_databasePath; nothing is held open between Load and Save.
    cJobStore store(m_databasePath);
    QHash<QString, QString> stored;
    SqlStatement query(store.handle(), "SELECT key, value FROM settings");
    while (query.step())
        stored.insert(query.text(0), query.text(1));

    // A key with no row leaves target untouched, which is what keeps the defaults for options
    // never saved.
    const auto text = [&](const char *key, QString &target) {
        const auto it = stored.constFind(QString::fromLatin1(key));
        if (it != stored.constEnd())
            target = *it;
    };
    // Any stored text other than "1", such as "true", reads as false.
    const auto boolean = [&](const char *key, bool &target) {
        const auto it = stored.constFind(QString::fromLatin1(key));
        if (it != stored.constEnd())
            target = (*it == QLatin1String("1"));
    };
    text("LogViewerExec", m_logViewerExec);
    boolean("LaunchWinStartup", m_launchWinStartup);
    boolean("ShowSplashScreen", m_showSplashScreen);
    boolean("ShowQuitMessage", m_showQuitMessage);
    boolean("UseGrid", m_useGrid);
    boolean("ShowWelcome", m_showWelcome);
    // A value that is not a whole number is ignored and the previous value stays; any whole number
    // is taken as it stands.
    if (const auto it = stored.constFind(QStringLiteral("ThreadPriority"));
        it != stored.constEnd()) {
        bool ok = false;
        const int level = it->toInt(&ok);
        if (ok)
            m_threadPriority = level;
    }
    text("TempLocation", m_tempLocation);
    boolean("VerifyBackup", m_verifyBackup);
    boolean("AlwaysOverwrite", m_alwaysOverwrite);
    boolean("EnableAutoExclude", m_enableAutoExclude);
}

void cProgramSettings::Save() const
{
    cJobStore store(m_databasePath);
    const std::pair<const char *, QString> values[] = {
        {"LogViewerExec", m_logViewerExec},
        {"LaunchWinStartup", flag(m_launchWinStartup)},
        {"ShowSplashScreen", flag(m_showSplashScreen)},
        {"ShowQuitMessage", flag(m_showQuitMessage)},
        {"UseGrid", flag(m_useGrid)},
        {"ShowWelcome", flag(m_showWelcome)},
        {"ThreadPriority", QString::number(m_threadPriority)},
        {"TempLocation", m_tempLocation},
        {"VerifyBackup", flag(m_verifyBackup)},
        {"AlwaysOverwrite", flag(m_alwaysOverwrite)},
        {"EnableAutoExclude", flag(m_enableAutoExclude)},
    };
    SqlTransaction transaction(store.handle());
    // Prepared once for all eleven keys; reset after each run so the next key and value can be
    // bound.
    SqlStatement upsert(store.handle(), "INSERT INTO settings (key, value) VALUES (?1, ?2) "
                                        "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    for (const auto &[key, value] : values) {
        upsert.bind(1, QString::fromLatin1(key)).bind(2, value);
        upsert.run();
        upsert.reset();
    }
    transaction.commit();
}

} // namespace quorin
