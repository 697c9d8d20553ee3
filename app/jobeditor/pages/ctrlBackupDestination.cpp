/*
 * Implements the destination page. Four radio buttons choose the kind and show its frame, while
 * the text boxes, the two split dialogs and the CD/DVD settings dialog hold the rest. values and
 * setValues carry everything between the widgets and a DestinationValues record. The removable
 * list comes from RemovableDriveList, and the writers come from the services, read at once or on a
 * worker thread. A stored disk or writer that is missing is kept as an extra combo entry marked
 * not present. That entry is found by the combo row just past the listed disks, or by item data on
 * a writer entry.
 */
#include "jobeditor/pages/ctrlBackupDestination.h"

#include "ui_ctrlBackupDestination.h"

#include "jobeditor/dialogs/frmAdvancedCD.h"
#include "jobeditor/dialogs/frmSelectFTPFolder.h"
#include "jobeditor/dialogs/frmSplit.h"

#include "kit/frmSelectFolder2.h"

#include <QRegularExpressionValidator>

#include <array>

namespace quorin::jobeditor {

// Example: "/backups" becomes "/backups/", "C:\data\" stays as it is, and an empty string becomes
// "/".
QString withFolderSeparator(const QString &folder)
{
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

// m_removable is built from the volumes here, so the removable list is fixed for the page's life.
// The three dialogs are made as children of this page.
ctrlBackupDestination::ctrlBackupDestination(DestinationServices services, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ctrlBackupDestination>()),
      m_services(std::move(services)), m_removable(m_services.volumes),
      m_splitFolder(new frmSplit(false, this)), m_splitCD(new frmSplit(true, this)),
      m_advancedCD(new frmAdvancedCD(this))
{
    ui->setupUi(this);
    // The two hidden boxes are still read and set by values and setValues, so their stored states
    // pass through unchanged.
    ui->chkTestB4Write->hide();
    ui->chk3rdParty->hide();
    // Digits only; an empty port also passes the validator.
    ui->txtPortNum->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    for (QRadioButton *option : {ui->optDestFolder, ui->optDestFtp, ui->optCD, ui->optRemovable})
        connect(option, &QRadioButton::toggled, this, &ctrlBackupDestination::showFrame);
    connect(ui->cmdChooseFolder, &QPushButton::clicked, this,
            &ctrlBackupDestination::cmdChooseFolder_Click);
    connect(ui->cmdChooseFTPFolder, &QPushButton::clicked, this,
            &ctrlBackupDestination::cmdChooseFTPFolder_Click);
    connect(ui->cmdFolderSplit, &QPushButton::clicked, this,
            [this] { showSplit(*m_splitFolder, false); });
    connect(ui->cmdCDSplit, &QPushButton::clicked, this, [this] { showSplit(*m_splitCD, true); });
    connect(ui->cmdCDAdvanced, &QPushButton::clicked, this, [this] {
        m_advancedCD->setWindowModality(Qt::WindowModal);
        m_advancedCD->open();
    });
    // Writers are looked for before any value is loaded. With a background scan, the CD option
    // stays disabled until showWriters runs.
    scanWriters();
    fillRemovable();
    // showFrame is called as well, because setChecked emits toggled only when the state changes.
    ui->optDestFolder->setChecked(true);
    showFrame();
}

// A scan still running must not report to a page that is gone.
ctrlBackupDestination::~ctrlBackupDestination()
{
    if (m_writerScan)
        m_writerScan->wait();
}

void ctrlBackupDestination::scanWriters()
{
    // No writer service means no writers, so the CD option is disabled at once.
    if (!m_services.writers) {
        showWriters({});
        return;
    }
    if (!m_services.writersInBackground) {
        showWriters(m_services.writers());
        return;
    }
    ui->optCD->setEnabled(false);
    ui->cmbCDBurnerDrive->setPlaceholderText(QStringLiteral("Looking for CD/DVD writers..."));
    // The scan runs off the GUI thread and posts its list back as a queued call on this page. The
    // destructor waits for this thread, so the thread does not outlive the page.
    m_writerScan.reset(QThread::create([this, scan = m_services.writers] {
        const QList<BurnerDevice> writers = scan();
        QMetaObject::invokeMethod(
            this,
            [this, writers] {
                // The worker is still returning from invokeMethod, so it is waited for before
                // reset destroys its QThread. reset comes before showWriters so that
                // LookingForWriters is false and selectWriter may add the stored drive as not
                // present.
                m_writerScan->wait();
                m_writerScan.reset();
                showWriters(writers);
            },
            Qt::QueuedConnection);
    }));
    m_writerScan->start();
}

// Only the first writer is offered; its name carries the drive text behind its first ",".
void ctrlBackupDestination::showWriters(const QList<BurnerDevice> &writers)
{
    // clear also drops an earlier not-present entry. selectWriter below adds it again for the
    // remembered drive if that drive is still unmatched.
    ui->cmbCDBurnerDrive->clear();
    ui->cmbCDBurnerDrive->setPlaceholderText(QString());
    ui->optCD->setEnabled(!writers.isEmpty());
    // The greyed choice says why it is greyed.
    ui->optCD->setToolTip(writers.isEmpty()
                              ? QStringLiteral("No CD/DVD writer was found on this computer.")
                              : QString());
    if (!writers.isEmpty()) {
        ui->cmbCDBurnerDrive->addItem(writers.first().displayName());
        ui->cmbCDBurnerDrive->setCurrentIndex(0);
    }
    selectWriter(m_wantedDrive);
    emit writersFound();
}

void ctrlBackupDestination::fillRemovable()
{
    // Combo rows 0 to Count()-1 match the list's indexes. Row Count() is reserved for a stored
    // disk that is not plugged in.
    ui->cmbRemovable->addItems(m_removable.Entries());
    if (m_removable.Count() == 0)
        ui->optRemovable->setEnabled(false);
    else
        ui->cmbRemovable->setCurrentIndex(0);
}

void ctrlBackupDestination::showFrame()
{
    ui->frDestFolder->setVisible(ui->optDestFolder->isChecked());
    ui->frDestFtp->setVisible(ui->optDestFtp->isChecked());
    ui->frDestCD->setVisible(ui->optCD->isChecked());
    ui->frDestRemovable->setVisible(ui->optRemovable->isChecked());
}

namespace {

// The order matches the radio buttons in kind and setKind, and the numbers 0 to 3 taken by
// setDestination.
constexpr std::array<DestinationKind, 4> Kinds = {
    DestinationKind::Folder, DestinationKind::FtpServer, DestinationKind::CdDvd,
    DestinationKind::RemovableDisk};

} // namespace

DestinationKind ctrlBackupDestination::kind() const
{
    const QRadioButton *const options[] = {ui->optDestFolder, ui->optDestFtp, ui->optCD,
                                           ui->optRemovable};
    for (std::size_t i = 0; i < Kinds.size(); ++i)
        if (options[i]->isChecked())
            return Kinds[i];
    return DestinationKind::Folder;
}

void ctrlBackupDestination::setKind(DestinationKind kind)
{
    QRadioButton *const options[] = {ui->optDestFolder, ui->optDestFtp, ui->optCD,
                                     ui->optRemovable};
    for (std::size_t i = 0; i < Kinds.size(); ++i)
        if (Kinds[i] == kind)
            options[i]->setChecked(true);
}

DestinationValues ctrlBackupDestination::values() const
{
    DestinationValues v;
    v.kind = kind();
    v.DestFolder = ui->txtDestFolder->text();
    // Row Count() is the not-present entry, so its stored path is returned instead of a mount
    // point. With two disks listed and row 2 selected, this gives m_absentRemovable.
    v.RemovableDrive = ui->cmbRemovable->currentIndex() == m_removable.Count()
                           ? m_absentRemovable
                           : m_removable.MountPoint(ui->cmbRemovable->currentIndex());
    v.CDBurnerDrive = writerDrive();
    v.lookingForWriters = LookingForWriters();
    v.ftp = {ui->txtHost->text(), ui->txtPortNum->text(), ui->txtUserID->text(),
             ui->txtPassword->text(), ui->txtFTPFolder->text()};
    v.splitFolder = m_splitFolder->values();
    v.splitCD = m_splitCD->values();
    v.cd = m_advancedCD->values();
    // The hidden boxes overwrite whatever the advanced dialog returned for these two fields.
    v.cd.TestBeforeWritingCD = ui->chkTestB4Write->isChecked();
    v.cd.UsePacketWritingSoftware = ui->chk3rdParty->isChecked();
    return v;
}

void ctrlBackupDestination::setValues(const DestinationValues &v)
{
    setKind(v.kind);
    ui->txtDestFolder->setText(v.DestFolder);
    showRemovable(v.RemovableDrive);
    // Also remembers the drive, so a scan still running selects it when its list arrives.
    selectWriter(v.CDBurnerDrive);
    ui->txtHost->setText(v.ftp.FTPHost);
    ui->txtPortNum->setText(v.ftp.FTPPortNum);
    ui->txtUserID->setText(v.ftp.FTPUserID);
    ui->txtPassword->setText(v.ftp.FTPPassword);
    ui->txtFTPFolder->setText(v.ftp.FTPFolder);
    m_splitFolder->setValues(v.splitFolder);
    m_splitCD->setValues(v.splitCD);
    m_advancedCD->setValues(v.cd);
    ui->chkTestB4Write->setChecked(v.cd.TestBeforeWritingCD);
    ui->chk3rdParty->setChecked(v.cd.UsePacketWritingSoftware);
}

QString ctrlBackupDestination::BackupDestination() const
{
    switch (kind()) {
    case DestinationKind::Folder:
        return QStringLiteral("Folder");
    case DestinationKind::RemovableDisk:
        return QStringLiteral("Removable disk");
    case DestinationKind::FtpServer:
        return QStringLiteral("FTP server");
    case DestinationKind::CdDvd:
        return QStringLiteral("CD/DVD");
    }
    return QString();
}

QString ctrlBackupDestination::DestFolder() const
{
    return ui->txtDestFolder->text();
}

void ctrlBackupDestination::setDestFolder(const QString &folder)
{
    ui->txtDestFolder->setText(folder);
}

void ctrlBackupDestination::setDestination(int kind)
{
    // Example: 2 checks the CD/DVD button, while -1 or 4 changes nothing.
    if (kind >= 0 && kind < int(Kinds.size()))
        setKind(Kinds[kind]);
}

void ctrlBackupDestination::setFTPHost(const QString &host)
{
    ui->txtHost->setText(host);
}

void ctrlBackupDestination::setFTPPortNum(const QString &port)
{
    ui->txtPortNum->setText(port);
}

void ctrlBackupDestination::setFTPUserID(const QString &user)
{
    ui->txtUserID->setText(user);
}

void ctrlBackupDestination::setFTPFolder(const QString &folder)
{
    ui->txtFTPFolder->setText(folder);
}

QString ctrlBackupDestination::FTPPassword() const
{
    return ui->txtPassword->text();
}

void ctrlBackupDestination::setFTPPassword(const QString &password)
{
    ui->txtPassword->setText(password);
}

// The removable disk of a stored path; a stored one that is not plugged in is kept, and shown
// as not present, so the job can still be edited and saved.
void ctrlBackupDestination::showRemovable(const QString &drive)
{
    // A listed disk is selected, an empty path leaves the current row, and any other path replaces
    // an earlier not-present row. With two disks listed and "E:" stored but absent, the rows
    // become the two disks and "E: (not present)", and row 2 is selected.
    const int listed = m_removable.IndexOf(drive);
    if (listed >= 0) {
        ui->cmbRemovable->setCurrentIndex(listed);
        return;
    }
    if (drive.isEmpty())
        return;
    m_absentRemovable = drive;
    while (ui->cmbRemovable->count() > m_removable.Count())
        ui->cmbRemovable->removeItem(m_removable.Count());
    ui->cmbRemovable->addItem(notPresent(drive));
    ui->cmbRemovable->setCurrentIndex(m_removable.Count());
}

QString ctrlBackupDestination::notPresent(const QString &device)
{
    return QStringLiteral("%1 (not present)").arg(device);
}

// The writer's drive: the text behind the first "," of its name, or the stored drive that is
// not present.
QString ctrlBackupDestination::writerDrive() const
{
    // Only the not-present entry carries item data, which is the raw stored drive, so its presence
    // decides between the two sources.
    const QVariant absent = ui->cmbCDBurnerDrive->currentData();
    if (absent.isValid())
        return absent.toString();
    const QString name = ui->cmbCDBurnerDrive->currentText();
    return name.isEmpty() ? QString() : BurnerDevice::driveTextOf(name);
}

// Selects the writer whose name carries this drive. A drive that is not among the machine's
// writers is kept as an entry of its own, shown as not present, once the writers are listed.
void ctrlBackupDestination::selectWriter(const QString &drive)
{
    m_wantedDrive = drive;
    // Earlier not-present entries are dropped first; i-- revisits the index that the next item
    // moved into.
    for (int i = 0; i < ui->cmbCDBurnerDrive->count(); ++i) {
        const QVariant absent = ui->cmbCDBurnerDrive->itemData(i);
        if (absent.isValid())
            ui->cmbCDBurnerDrive->removeItem(i--);
    }
    // A listed writer matches when driveTextOf of its name equals the drive.
    for (int i = 0; i < ui->cmbCDBurnerDrive->count(); ++i)
        if (BurnerDevice::driveTextOf(ui->cmbCDBurnerDrive->itemText(i)) == drive) {
            ui->cmbCDBurnerDrive->setCurrentIndex(i);
            return;
        }
    // During a scan nothing is added; showWriters calls this again with the remembered drive once
    // the list is in.
    if (drive.isEmpty() || LookingForWriters())
        return;
    ui->cmbCDBurnerDrive->addItem(notPresent(drive), drive);
    ui->cmbCDBurnerDrive->setCurrentIndex(ui->cmbCDBurnerDrive->count() - 1);
}

QWidget *ctrlBackupDestination::boxOf(ProblemBox box) const
{
    switch (box) {
    case ProblemBox::DestFolder:
        return ui->txtDestFolder;
    case ProblemBox::FolderSplit:
        return ui->cmdFolderSplit;
    case ProblemBox::CDSplit:
        return ui->cmdCDSplit;
    case ProblemBox::FTPHost:
        return ui->txtHost;
    case ProblemBox::FTPPort:
        return ui->txtPortNum;
    case ProblemBox::FTPUser:
        return ui->txtUserID;
    case ProblemBox::FTPPassword:
        return ui->txtPassword;
    case ProblemBox::CDWriter:
        return ui->cmbCDBurnerDrive;
    case ProblemBox::RemovableDrive:
        return ui->cmbRemovable;
    default:
        return nullptr;
    }
}

void ctrlBackupDestination::ClearPassword()
{
    ui->txtPassword->clear();
}

void ctrlBackupDestination::cmdChooseFolder_Click()
{
    // The picker and its finished connection are made once and reused, so later clicks add no more
    // handlers. An accepted empty name leaves the box unchanged.
    if (!m_folderPicker) {
        m_folderPicker = new kit::frmSelectFolder2(m_services.prompts, this);
        connect(m_folderPicker, &QDialog::finished, this, [this](int result) {
            if (result == QDialog::Accepted && !m_folderPicker->FolderName().isEmpty())
                ui->txtDestFolder->setText(m_folderPicker->FolderName());
        });
    }
    m_folderPicker->Show();
}

void ctrlBackupDestination::cmdChooseFTPFolder_Click()
{
    // The browser and its FTP client are made on the first click. The connection settings are read
    // from the boxes afresh each time.
    if (!m_ftpBrowser)
        m_ftpBrowser = new frmSelectFTPFolder(m_services.prompts, m_services.ftpClient(), this);
    FtpSettings settings;
    settings.host = ui->txtHost->text();
    settings.port = ui->txtPortNum->text();
    settings.user = ui->txtUserID->text();
    settings.password = ui->txtPassword->text();
    m_ftpBrowser->Show(settings, [this](const std::optional<QString> &folder) {
        if (folder)
            ui->txtFTPFolder->setText(*folder);
        // Runs whether or not a folder came back, so the box always ends in a separator. With no
        // folder returned and an empty box, the text becomes "/".
        ui->txtFTPFolder->setText(withFolderSeparator(ui->txtFTPFolder->text()));
    });
}

void ctrlBackupDestination::showSplit(frmSplit &dialog, bool spanning)
{
    // Spanning is set again on each opening; open is window-modal and returns at once.
    dialog.setSpanningAvailable(spanning);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.open();
}

} // namespace quorin::jobeditor
