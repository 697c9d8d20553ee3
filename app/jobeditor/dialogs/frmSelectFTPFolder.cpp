/*
 * Lets the user browse an FTP server's folders and pick one. Show connects and lists the login
 * folder, a double click lists the parent or a subfolder, and Select or Close ends through finish,
 * which calls the caller's callback once. Each server call runs on its own thread and reports back
 * on the dialog's thread. m_showing numbers the showings so that a late answer is dropped, and
 * m_pending counts calls still out.
 */
#include "jobeditor/dialogs/frmSelectFTPFolder.h"

#include "ui_frmSelectFTPFolder.h"

#include "kit/AppValues.h"

#include <QLocale>
#include <QStyle>
#include <QThread>

#include <algorithm>

namespace quorin::jobeditor {

namespace {

const QString Title = QStringLiteral("Select FTP Location");
constexpr int KindRole = Qt::UserRole; // the row's icon number: 1 "..", 2 folder, 3 or 4 file
constexpr int NameRole = Qt::UserRole + 1;

// A size of 0 shows blank, so folders and empty files both show no size.
QString sizeText(qint64 size)
{
    return size == 0 ? QString() : QLocale().toString(size);
}

} // namespace

frmSelectFTPFolder::frmSelectFTPFolder(kit::UserPrompts &prompts, std::unique_ptr<FtpClient> client,
                                       QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmSelectFTPFolder>()), m_prompts(prompts),
      m_client(std::move(client))
{
    ui->setupUi(this);
    // Both labels show text that comes from the server, so it is never read as rich text.
    ui->lblStatus->setTextFormat(Qt::PlainText);
    ui->lblFolder->setTextFormat(Qt::PlainText);
    ui->ListView1->setHeaderLabels({QStringLiteral("File Name"),
                                    QStringLiteral("File Size (bytes)"),
                                    QStringLiteral("Last Modified")});
    ui->ListView1->setColumnWidth(0, 220);
    connect(ui->ListView1, &QTreeWidget::itemDoubleClicked, this,
            &frmSelectFTPFolder::ListView1_DblClick);
    connect(ui->cmdSelect, &QPushButton::clicked, this, &frmSelectFTPFolder::cmdSelect_Click);
    connect(ui->cmdClose, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    // Escape and the title-bar close also end the showing with no folder, so the callback still
    // runs.
    connect(this, &QDialog::rejected, this, [this] { finish(std::nullopt); });
}

// The workers end within the client's time limits; none may outlive the dialog it reports to.
frmSelectFTPFolder::~frmSelectFTPFolder()
{
    // Waiting here keeps any worker thread from running on after the dialog it captured.
    if (m_worker)
        m_worker->wait();
    for (const auto &worker : m_retired)
        worker->wait();
}

void frmSelectFTPFolder::Show(const FtpSettings &settings, Chosen chosen)
{
    m_chosen = std::move(chosen);
    // Gives this showing a new number, so answers still on their way from the previous showing are
    // dropped.
    ++m_showing;
    ui->txtFtpHost->setText(settings.host);
    ui->txtPortNumber->setText(settings.port);
    ui->txtUserName->setText(settings.user);
    ui->txtPassword->setText(settings.password);
    ui->ListView1->clear();
    m_folder = FtpFolderPath();
    // Without a host the dialog never opens, and the callback gets no folder at once.
    if (settings.host.trimmed().isEmpty()) {
        m_prompts.tell(parentWidget(),
                       {Title, QStringLiteral("Please specify the FTP server to connect to.")});
        finish(std::nullopt);
        return;
    }
    setWindowModality(Qt::WindowModal);
    open();
    FtpSettings used = settings;
    used.host = settings.host.trimmed();
    // The browser uses its own 15-second limits for connecting and for a stalled transfer,
    // whatever the settings hold.
    used.connectTimeout = std::chrono::seconds(15);
    used.stallTimeout = std::chrono::seconds(15);
    m_client->setSettings(used);
    connectAndList();
}

void frmSelectFTPFolder::connectAndList()
{
    // The host is read now, so the status line names the server this attempt used.
    const QString host = ui->txtFtpHost->text();
    ui->lblStatus->setText(QStringLiteral("Connecting..."));
    runOnServer(
        [](FtpClient &client) {
            // The browser starts in the folder the login puts the user in (what PWD says);
            // when that one cannot be listed, at the root.
            Listing listing;
            QString home;
            listing.result = client.testConnection(&home);
            if (!listing.result.ok())
                return listing;
            listing.folder = FtpFolderPath::fromServerPath(home);
            listing.result = client.listFolder(listing.folder.text(), listing.entries);
            // The root is tried once more only when the login folder was not already the root; a
            // second failure is reported as a failed connection.
            if (!listing.result.ok() && !listing.folder.isRoot()) {
                listing.folder = FtpFolderPath();
                listing.entries.clear();
                listing.result = client.listFolder(QString(), listing.entries);
            }
            return listing;
        },
        [this, host](const Listing &listing) {
            // A failed connection ends the showing. A failed listing later keeps the dialog open
            // at its last folder instead.
            if (!listing.result.ok()) {
                ui->lblStatus->setText(QStringLiteral("Fail to connected to ") + host);
                m_prompts.tell(parentWidget(),
                               {Title, QStringLiteral("Fail to connect to the FTP server\n\n") +
                                           listing.result.text});
                emit failed();
                finish(std::nullopt);
                return;
            }
            ui->lblStatus->setText(QStringLiteral("Connected to ") + host);
            showListing(listing.folder, listing);
        });
}

void frmSelectFTPFolder::listFolder(const FtpFolderPath &folder)
{
    runOnServer(
        [path = folder.text()](FtpClient &client) {
            Listing listing;
            listing.result = client.listFolder(path, listing.entries);
            return listing;
        },
        [this, folder](const Listing &listing) {
            if (!listing.result.ok()) {
                tell(QStringLiteral("The folder %1 could not be listed.\n\n%2")
                         .arg(folder.display(), listing.result.text));
                emit failed();
                return;
            }
            showListing(folder, listing);
        });
}

// One server operation at a time, on its own thread; `done` runs on the dialog's thread.
void frmSelectFTPFolder::runOnServer(std::function<Listing(FtpClient &)> work,
                                     std::function<void(const Listing &)> done)
{
    // A worker of an ended showing may still wait for its server; it finishes on its own.
    if (m_worker && !m_worker->isFinished())
        m_retired.push_back(std::move(m_worker));
    else if (m_worker)
        m_worker->wait();
    // The list and Select stay disabled until the answer to this call comes back.
    setBusy(true);
    // The count drops again even for answers that are discarded, so m_pending returns to 0 across
    // showings.
    ++m_pending;
    // An answer that arrives after the showing it belongs to has ended is dropped.
    const int showing = m_showing;
    // The thread captures m_client by value, runs work on it, and posts the result back as a
    // queued call on the dialog's thread.
    m_worker.reset(QThread::create([this, work, done, client = m_client, showing] {
        const Listing listing = work(*client);
        QMetaObject::invokeMethod(
            this,
            [this, listing, done, showing] {
                --m_pending;
                // A stale answer changes nothing, not even the busy state, which the current
                // showing's own calls control.
                if (showing != m_showing)
                    return;
                setBusy(false);
                // After finish m_chosen is empty, so done never runs for a closed browser.
                if (m_chosen)
                    done(listing);
            },
            Qt::QueuedConnection);
    }));
    m_worker->start();
}

void frmSelectFTPFolder::showListing(const FtpFolderPath &folder, const Listing &listing)
{
    m_folder = folder;
    QList<FtpEntry> entries = listing.entries;
    // A stable sort puts folder-like entries first and keeps the server's order within each group.
    std::stable_sort(entries.begin(), entries.end(), [](const FtpEntry &a, const FtpEntry &b) {
        return a.isFolderLike() > b.isFolderLike();
    });
    ui->ListView1->clear();
    // The ".." row always comes first; at the root, opening it lists the root again.
    auto *up = new QTreeWidgetItem(ui->ListView1, {QStringLiteral("..")});
    up->setData(0, KindRole, 1);
    up->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogToParent));
    for (const FtpEntry &entry : entries) {
        // Refused names are never shown, so such a name can never be opened or chosen.
        if (FtpFolderPath::nameProblem(entry.name))
            continue;
        const int kind = entry.isFolderLike() ? 2 : ftpFileIconNumber(entry.name);
        auto *row = new QTreeWidgetItem(
            ui->ListView1,
            {entry.name, sizeText(entry.size),
             entry.modified.isValid() ? kit::FormatDateTime(entry.modified) : QString()});
        row->setData(0, KindRole, kind);
        row->setData(0, NameRole, entry.name);
        row->setIcon(0,
                     style()->standardIcon(kind == 2 ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    }
    ui->lblFolder->setText(QStringLiteral("Folder: ") + folder.display());
    emit listed();
}

void frmSelectFTPFolder::setBusy(bool busy)
{
    ui->ListView1->setEnabled(!busy);
    ui->cmdSelect->setEnabled(!busy);
}

QStringList frmSelectFTPFolder::Rows() const
{
    QStringList rows;
    for (int i = 0; i < ui->ListView1->topLevelItemCount(); ++i)
        rows << ui->ListView1->topLevelItem(i)->text(0);
    return rows;
}

QString frmSelectFTPFolder::Status() const
{
    return ui->lblStatus->text();
}

void frmSelectFTPFolder::ListView1_DblClick()
{
    const QTreeWidgetItem *row = ui->ListView1->currentItem();
    // Rows of kind 3 or 4 are files and are not opened, and nothing opens while a call is pending.
    if (m_pending > 0 || !row || row->data(0, KindRole).toInt() > 2)
        return;
    if (row->data(0, KindRole).toInt() == 1)
        listFolder(m_folder.parent());
    else
        listFolder(m_folder.child(row->data(0, NameRole).toString()));
}

void frmSelectFTPFolder::cmdSelect_Click()
{
    const QTreeWidgetItem *row = ui->ListView1->currentItem();
    if (!row) {
        tell(QStringLiteral("Please select a FTP folder"));
        return;
    }
    const int kind = row->data(0, KindRole).toInt();
    if (kind > 2) {
        tell(QStringLiteral("Please select a folder"));
        return;
    }
    // With ".." selected, the current folder itself is chosen. A folder row chooses its subfolder:
    // "pub" inside "home/ann" gives "home/ann/pub".
    finish(kind == 1 ? m_folder.text() : m_folder.child(row->data(0, NameRole).toString()).text());
}

// Runs the caller's callback once, then hides the dialog.
void frmSelectFTPFolder::finish(const std::optional<QString> &folder)
{
    // Ending the showing here drops any answer that is still on its way.
    ++m_showing;
    // The callback is taken out first, so any later finish finds none to call again.
    Chosen chosen = std::exchange(m_chosen, nullptr);
    ui->txtPassword->clear();
    if (isVisible())
        hide();
    if (chosen)
        chosen(folder);
}

void frmSelectFTPFolder::tell(const QString &text)
{
    // Messages during browsing appear over the dialog. Connection messages go over the parent
    // instead, since the dialog is closing.
    m_prompts.tell(this, {Title, text});
}

} // namespace quorin::jobeditor
