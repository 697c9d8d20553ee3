#include "jobeditor/pages/ctrlBackupDestination.h"

#include "ui_ctrlBackupDestination.h"

#include "jobeditor/dialogs/frmAdvancedCD.h"
#include "jobeditor/dialogs/frmSelectFTPFolder.h"
#include "jobeditor/dialogs/frmSplit.h"
#include "jobeditor/pages/BoxValue.h"

#include "kit/frmSelectFolder2.h"

#include <QRegularExpressionValidator>

namespace quorin::jobeditor {

namespace {

const QString Title = QStringLiteral("Where to Back Up");

bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

std::optional<DestinationProblem> checkDestination(const DestinationFields &fields)
{
    switch (fields.destination) {
    case 0:
        if (blank(fields.folder))
            return DestinationProblem{DestinationBox::Folder,
                                      QStringLiteral("Please input destination folder."), false};
        return std::nullopt;
    case 1: {
        const std::pair<DestinationBox, const char *> boxes[] = {
            {DestinationBox::Host, "Please input FTP host."},
            {DestinationBox::Port, "Please input FTP port number."},
            {DestinationBox::User, "Please input FTP user ID."},
            {DestinationBox::Password, "Please input FTP user password."}};
        const QString *texts[] = {&fields.host, &fields.port, &fields.user, &fields.password};
        for (int i = 0; i < 4; ++i)
            if (blank(*texts[i]))
                return DestinationProblem{boxes[i].first, QLatin1String(boxes[i].second), true};
        if (!FtpSettings::parsePort(fields.port.trimmed()))
            return DestinationProblem{DestinationBox::Port,
                                      QStringLiteral("Please input a port number from 1 to 65535."),
                                      true};
        return std::nullopt;
    }
    case 2:
        if (fields.lookingForWriters)
            return DestinationProblem{
                DestinationBox::Writer,
                QStringLiteral("Still looking for CD/DVD writers. Please try again in a moment."),
                false};
        if (!fields.hasWriter)
            return DestinationProblem{
                DestinationBox::Writer,
                QStringLiteral("No CD/DVD writer is chosen. Please choose another destination."),
                false};
        return std::nullopt;
    case 3:
        if (!fields.hasRemovable)
            return DestinationProblem{
                DestinationBox::Removable,
                QStringLiteral("No removable disk is chosen. Please plug one in and open this "
                               "window again, or choose another destination."),
                false};
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

QString withFolderSeparator(const QString &folder)
{
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

ctrlBackupDestination::ctrlBackupDestination(DestinationServices services, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ctrlBackupDestination>()),
      m_services(std::move(services)), m_removable(m_services.volumes),
      m_splitFolder(new frmSplit(false, this)), m_splitCD(new frmSplit(true, this)),
      m_advancedCD(new frmAdvancedCD(this))
{
    ui->setupUi(this);
    ui->chkTestB4Write->hide();
    ui->chk3rdParty->hide();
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
    scanWriters();
    fillRemovable();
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
    m_writerScan.reset(QThread::create([this, scan = m_services.writers] {
        const QList<BurnerDevice> writers = scan();
        QMetaObject::invokeMethod(
            this,
            [this, writers] {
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
        SelectCDBurnerDrive(m_wantedDrive);
    }
    emit writersFound();
}

void ctrlBackupDestination::fillRemovable()
{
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

int ctrlBackupDestination::Destination() const
{
    const QRadioButton *const options[] = {ui->optDestFolder, ui->optDestFtp, ui->optCD,
                                           ui->optRemovable};
    for (int i = 0; i < 4; ++i)
        if (options[i]->isChecked())
            return i;
    return -1;
}

void ctrlBackupDestination::setDestination(int value)
{
    QRadioButton *const options[] = {ui->optDestFolder, ui->optDestFtp, ui->optCD,
                                     ui->optRemovable};
    if (value >= 0 && value < 4)
        options[value]->setChecked(true);
}

QString ctrlBackupDestination::BackupDestination() const
{
    if (ui->optDestFolder->isChecked())
        return QStringLiteral("Folder");
    if (ui->optRemovable->isChecked())
        return QStringLiteral("Removable disk");
    if (ui->optDestFtp->isChecked())
        return QStringLiteral("FTP server");
    if (ui->optCD->isChecked())
        return QStringLiteral("CD/DVD");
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

QString ctrlBackupDestination::RemovableDrive() const
{
    return m_removable.MountPoint(ui->cmbRemovable->currentIndex());
}

void ctrlBackupDestination::setRemovableDrive(const QString &drive)
{
    const int index = m_removable.IndexOf(drive);
    if (index >= 0)
        ui->cmbRemovable->setCurrentIndex(index);
}

QString ctrlBackupDestination::CDDrive() const
{
    return ui->cmbCDBurnerDrive->currentText();
}

void ctrlBackupDestination::SelectCDBurnerDrive(const QString &drive)
{
    m_wantedDrive = drive;
    for (int i = 0; i < ui->cmbCDBurnerDrive->count(); ++i)
        if (BurnerDevice::driveTextOf(ui->cmbCDBurnerDrive->itemText(i)) == drive)
            ui->cmbCDBurnerDrive->setCurrentIndex(i);
}

QString ctrlBackupDestination::FTPHost() const
{
    return ui->txtHost->text();
}

void ctrlBackupDestination::setFTPHost(const QString &host)
{
    ui->txtHost->setText(host);
}

QString ctrlBackupDestination::FTPPortNum() const
{
    return ui->txtPortNum->text();
}

void ctrlBackupDestination::setFTPPortNum(const QString &port)
{
    ui->txtPortNum->setText(port);
}

QString ctrlBackupDestination::FTPUserID() const
{
    return ui->txtUserID->text();
}

void ctrlBackupDestination::setFTPUserID(const QString &user)
{
    ui->txtUserID->setText(user);
}

QString ctrlBackupDestination::FTPPassword() const
{
    return ui->txtPassword->text();
}

void ctrlBackupDestination::setFTPPassword(const QString &password)
{
    ui->txtPassword->setText(password);
}

QString ctrlBackupDestination::FTPFolder() const
{
    return ui->txtFTPFolder->text();
}

void ctrlBackupDestination::setFTPFolder(const QString &folder)
{
    ui->txtFTPFolder->setText(folder);
}

int ctrlBackupDestination::UsePacketWritingSoftware() const
{
    return boxValue(*ui->chk3rdParty);
}

void ctrlBackupDestination::setUsePacketWritingSoftware(int value)
{
    setBoxValue(*ui->chk3rdParty, value);
}

int ctrlBackupDestination::TestBeforeWritingCD() const
{
    return boxValue(*ui->chkTestB4Write);
}

void ctrlBackupDestination::setTestBeforeWritingCD(int value)
{
    setBoxValue(*ui->chkTestB4Write, value);
}

SplitDialog &ctrlBackupDestination::SplitFolder()
{
    return *m_splitFolder;
}

SplitDialog &ctrlBackupDestination::SplitCD()
{
    return *m_splitCD;
}

AdvancedCDDialog &ctrlBackupDestination::AdvancedCD()
{
    return *m_advancedCD;
}

QWidget *ctrlBackupDestination::boxOf(DestinationBox box) const
{
    switch (box) {
    case DestinationBox::Folder:
        return ui->txtDestFolder;
    case DestinationBox::Host:
        return ui->txtHost;
    case DestinationBox::Port:
        return ui->txtPortNum;
    case DestinationBox::User:
        return ui->txtUserID;
    case DestinationBox::Password:
        return ui->txtPassword;
    case DestinationBox::Writer:
        return ui->cmbCDBurnerDrive;
    case DestinationBox::Removable:
        return ui->cmbRemovable;
    case DestinationBox::None:
        break;
    }
    return nullptr;
}

CheckResult ctrlBackupDestination::Check() const
{
    const DestinationFields fields{Destination(),
                                   DestFolder(),
                                   FTPHost(),
                                   FTPPortNum(),
                                   FTPUserID(),
                                   FTPPassword(),
                                   !CDDrive().isEmpty(),
                                   !RemovableDrive().isEmpty(),
                                   LookingForWriters()};
    if (const auto problem = checkDestination(fields))
        return ValidationProblem{Title, problem->text, boxOf(problem->box), problem->moveFocus};
    const int kind = Destination();
    if (kind == 0 || kind == 2) {
        auto split = (kind == 0 ? m_splitFolder : m_splitCD)->Check();
        if (split)
            split->box = kind == 0 ? ui->cmdFolderSplit : ui->cmdCDSplit;
        return split;
    }
    return std::nullopt;
}

void ctrlBackupDestination::ClearPassword()
{
    ui->txtPassword->clear();
}

void ctrlBackupDestination::cmdChooseFolder_Click()
{
    if (!m_folderPicker) {
        m_folderPicker = new kit::frmSelectFolder2(m_services.prompts, this);
        connect(m_folderPicker, &QDialog::finished, this, [this] {
            if (!m_folderPicker->FolderName().isEmpty())
                ui->txtDestFolder->setText(m_folderPicker->FolderName());
        });
    }
    m_folderPicker->Show();
}

void ctrlBackupDestination::cmdChooseFTPFolder_Click()
{
    if (!m_ftpBrowser)
        m_ftpBrowser = new frmSelectFTPFolder(m_services.prompts, m_services.ftpClient(), this);
    FtpSettings settings;
    settings.host = FTPHost();
    settings.port = FTPPortNum();
    settings.user = FTPUserID();
    settings.password = FTPPassword();
    m_ftpBrowser->Show(settings, [this](const std::optional<QString> &folder) {
        if (folder)
            ui->txtFTPFolder->setText(*folder);
        ui->txtFTPFolder->setText(withFolderSeparator(ui->txtFTPFolder->text()));
    });
}

void ctrlBackupDestination::showSplit(frmSplit &dialog, bool spanning)
{
    dialog.setSpanningAvailable(spanning);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.open();
}

} // namespace quorin::jobeditor
