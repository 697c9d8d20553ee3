#pragma once
// The destination page: a folder, an FTP server, a CD/DVD writer or a removable disk. It owns
// the split dialogs of the folder and CD/DVD kinds and the CD/DVD settings dialog, so every
// window starts them from their initial state. The lists of writers and removable disks are
// read once, when the page is made; a kind with nothing to offer cannot be chosen. A stored job
// whose writer or removable disk is not there now still shows it, marked "(not present)", and
// keeps it when saved.
//
// The FTP folder always ends in "/": the engine joins it and the archive's name as they stand.

#include "jobeditor/RemovableDriveList.h"
#include "jobeditor/JobChecks.h"
#include "jobeditor/JobValues.h"
#include "jobeditor/dialogs/frmAdvancedCD.h"

#include "burner/BurnerDevice.h"
#include "ftp/FtpClient.h"

#include "kit/UserPrompts.h"

#include <QList>
#include <QThread>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class ctrlBackupDestination;
}

namespace quorin::kit {
class frmSelectFolder2;
}

namespace quorin::jobeditor {

class frmSplit;
class frmSelectFTPFolder;

// What the page reads from the machine.
struct DestinationServices
{
    kit::UserPrompts &prompts;
    const RemovableVolumes &volumes;
    std::function<QList<BurnerDevice>()> writers;
    std::function<std::unique_ptr<FtpClient>()> ftpClient;
    // Ask for the writers on a worker thread (a drive scan can take seconds); the list and the
    // stored job's writer show once the answer is in.
    bool writersInBackground = false;
};

// The folder text with "/" at its end, unless it ends in "/" or "\" already.
QString withFolderSeparator(const QString &folder);

class ctrlBackupDestination : public QWidget
{
    Q_OBJECT
public:
    explicit ctrlBackupDestination(DestinationServices services, QWidget *parent = nullptr);
    ~ctrlBackupDestination() override;

    // The page's values with those of its split and CD/DVD settings dialogs.
    DestinationValues values() const;
    void setValues(const DestinationValues &values);
    QWidget *boxOf(ProblemBox box) const;

    // "Folder", "Removable disk", "FTP server", "CD/DVD".
    QString BackupDestination() const;
    QString DestFolder() const;
    void setDestFolder(const QString &folder);
    // 0 folder, 1 FTP server, 2 CD/DVD, 3 removable disk; another value changes nothing.
    void setDestination(int kind);
    void setFTPHost(const QString &host);
    void setFTPPortNum(const QString &port);
    void setFTPUserID(const QString &user);
    QString FTPPassword() const;
    void setFTPPassword(const QString &password);
    void setFTPFolder(const QString &folder);
    frmAdvancedCD &AdvancedCD() { return *m_advancedCD; }
    frmSplit &SplitFolderWindow() { return *m_splitFolder; }
    frmSplit &SplitCDWindow() { return *m_splitCD; }
    frmAdvancedCD &AdvancedCDWindow() { return *m_advancedCD; }
    frmSelectFTPFolder *FtpBrowser() { return m_ftpBrowser; }
    kit::frmSelectFolder2 *FolderPicker() { return m_folderPicker; }
    // Empties the FTP password box (the window is closing).
    void ClearPassword();
    // The writers are still being looked for.
    bool LookingForWriters() const { return bool(m_writerScan); }

signals:
    void writersFound();

private:
    void scanWriters();
    void showWriters(const QList<BurnerDevice> &writers);
    void fillRemovable();
    void showFrame();
    void cmdChooseFolder_Click();
    void cmdChooseFTPFolder_Click();
    void showSplit(frmSplit &dialog, bool spanning);
    DestinationKind kind() const;
    void setKind(DestinationKind kind);
    QString writerDrive() const;
    void selectWriter(const QString &drive);
    void showRemovable(const QString &drive);
    static QString notPresent(const QString &device);

    std::unique_ptr<Ui::ctrlBackupDestination> ui;
    DestinationServices m_services;
    RemovableDriveList m_removable;
    std::unique_ptr<QThread> m_writerScan; // while the writers are looked for
    QString m_wantedDrive;                 // the stored job's drive, selected once listed
    QString m_absentRemovable;             // a stored removable disk that is not plugged in
    frmSplit *m_splitFolder;
    frmSplit *m_splitCD;
    frmAdvancedCD *m_advancedCD;
    frmSelectFTPFolder *m_ftpBrowser = nullptr;
    kit::frmSelectFolder2 *m_folderPicker = nullptr;
};

} // namespace quorin::jobeditor
