#pragma once
// The destination page: a folder, an FTP server, a CD/DVD writer or a removable disk. It owns
// the split dialogs of the folder and CD/DVD kinds and the CD/DVD settings dialog, so every
// window starts them from their initial state. The lists of writers and removable disks are
// read once, when the page is made; a kind with nothing to offer cannot be chosen (a stored job
// of that kind still shows it, and its check then fails).
//
// The FTP folder always ends in "/": the engine joins it and the archive's name as they stand.

#include "jobeditor/RemovableDriveList.h"
#include "jobeditor/pages/PageInterfaces.h"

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
class frmAdvancedCD;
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

// The page's values its check looks at.
struct DestinationFields
{
    int destination = 0;
    QString folder, host, port, user, password;
    bool hasWriter = false;
    bool hasRemovable = false;
    bool lookingForWriters = false;
};

// The box a destination problem is about.
enum class DestinationBox { None, Folder, Host, Port, User, Password, Writer, Removable };

struct DestinationProblem
{
    DestinationBox box;
    QString text;
    bool moveFocus;
};

std::optional<DestinationProblem> checkDestination(const DestinationFields &fields);

// The folder text with "/" at its end, unless it ends in "/" or "\" already.
QString withFolderSeparator(const QString &folder);

class ctrlBackupDestination : public QWidget, public DestinationPage
{
    Q_OBJECT
public:
    explicit ctrlBackupDestination(DestinationServices services, QWidget *parent = nullptr);
    ~ctrlBackupDestination() override;

    int Destination() const override;
    void setDestination(int value) override;
    // "Folder", "Removable disk", "FTP server", "CD/DVD"; empty when none is chosen.
    QString BackupDestination() const;
    QString DestFolder() const override;
    void setDestFolder(const QString &folder) override;
    QString RemovableDrive() const override;
    void setRemovableDrive(const QString &drive) override;
    QString CDDrive() const override;
    void SelectCDBurnerDrive(const QString &drive) override;
    QString FTPHost() const override;
    void setFTPHost(const QString &host) override;
    QString FTPPortNum() const override;
    void setFTPPortNum(const QString &port) override;
    QString FTPUserID() const override;
    void setFTPUserID(const QString &user) override;
    QString FTPPassword() const override;
    void setFTPPassword(const QString &password) override;
    QString FTPFolder() const override;
    void setFTPFolder(const QString &folder) override;
    int UsePacketWritingSoftware() const override;
    void setUsePacketWritingSoftware(int value) override;
    int TestBeforeWritingCD() const override;
    void setTestBeforeWritingCD(int value) override;
    SplitDialog &SplitFolder() override;
    SplitDialog &SplitCD() override;
    AdvancedCDDialog &AdvancedCD() override;
    frmSplit &SplitFolderWindow() { return *m_splitFolder; }
    frmSplit &SplitCDWindow() { return *m_splitCD; }
    frmAdvancedCD &AdvancedCDWindow() { return *m_advancedCD; }
    frmSelectFTPFolder *FtpBrowser() { return m_ftpBrowser; }
    kit::frmSelectFolder2 *FolderPicker() { return m_folderPicker; }
    CheckResult Check() const override;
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
    QWidget *boxOf(DestinationBox box) const;

    std::unique_ptr<Ui::ctrlBackupDestination> ui;
    DestinationServices m_services;
    RemovableDriveList m_removable;
    std::unique_ptr<QThread> m_writerScan; // while the writers are looked for
    QString m_wantedDrive;                 // the stored job's drive, selected once listed
    frmSplit *m_splitFolder;
    frmSplit *m_splitCD;
    frmAdvancedCD *m_advancedCD;
    frmSelectFTPFolder *m_ftpBrowser = nullptr;
    kit::frmSelectFolder2 *m_folderPicker = nullptr;
};

} // namespace quorin::jobeditor
