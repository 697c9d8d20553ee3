#pragma once
// The eleven program settings of the options dialog, kept in the job store's database
// ("jobs.db" in the data folder, table "settings", one row per option). Call Load() first;
// the setters change only this object until Save().
//
// Defaults (an option never saved): LogViewerExec "xdg-open", LaunchWinStartup false,
// ShowSplashScreen true, ShowQuitMessage true, UseGrid false, ShowWelcome true,
// ThreadPriority 3 (normal), TempLocation "" (auto-select), VerifyBackup true,
// AlwaysOverwrite false, EnableAutoExclude true.

#include <QString>

namespace quorin {

class cProgramSettings
{
public:
    cProgramSettings();
    explicit cProgramSettings(const QString &databasePath);

    // Reads every option; options never saved keep their defaults. Throws JobStoreError.
    void Load();
    // Writes every option in one transaction. Throws JobStoreError.
    void Save() const;

    const QString &LogViewerExec() const { return m_logViewerExec; }
    void setLogViewerExec(const QString &v) { m_logViewerExec = v; }
    bool LaunchWinStartup() const { return m_launchWinStartup; }
    void setLaunchWinStartup(bool v) { m_launchWinStartup = v; }
    bool ShowSplashScreen() const { return m_showSplashScreen; }
    void setShowSplashScreen(bool v) { m_showSplashScreen = v; }
    bool ShowQuitMessage() const { return m_showQuitMessage; }
    void setShowQuitMessage(bool v) { m_showQuitMessage = v; }
    bool UseGrid() const { return m_useGrid; }
    void setUseGrid(bool v) { m_useGrid = v; }
    bool ShowWelcome() const { return m_showWelcome; }
    void setShowWelcome(bool v) { m_showWelcome = v; }
    // 1 idle .. 5 high.
    int ThreadPriority() const { return m_threadPriority; }
    void setThreadPriority(int v) { m_threadPriority = v; }
    // Empty text: the archive module chooses its temporary folder.
    const QString &TempLocation() const { return m_tempLocation; }
    void setTempLocation(const QString &v) { m_tempLocation = v; }
    bool VerifyBackup() const { return m_verifyBackup; }
    void setVerifyBackup(bool v) { m_verifyBackup = v; }
    bool AlwaysOverwrite() const { return m_alwaysOverwrite; }
    void setAlwaysOverwrite(bool v) { m_alwaysOverwrite = v; }
    bool EnableAutoExclude() const { return m_enableAutoExclude; }
    void setEnableAutoExclude(bool v) { m_enableAutoExclude = v; }

private:
    QString m_databasePath;
    QString m_logViewerExec = QStringLiteral("xdg-open");
    bool m_launchWinStartup = false;
    bool m_showSplashScreen = true;
    bool m_showQuitMessage = true;
    bool m_useGrid = false;
    bool m_showWelcome = true;
    int m_threadPriority = 3;
    QString m_tempLocation;
    bool m_verifyBackup = true;
    bool m_alwaysOverwrite = false;
    bool m_enableAutoExclude = true;
};

} // namespace quorin
