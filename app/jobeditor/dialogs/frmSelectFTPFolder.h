#pragma once
// The FTP folder browser: connects with the destination page's settings, lists the server's
// folders, lets the user go into them and back up through "..", and hands back the chosen folder
// relative to the server's root ("backup/daily"). The server is reached on a worker thread; the
// list and the buttons wait meanwhile and the status line says what is going on. A connection
// that fails, or an empty host, is told to the user and ends the showing with no folder.

#include "jobeditor/dialogs/FtpFolderPath.h"

#include "ftp/FtpClient.h"

#include "kit/UserPrompts.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace Ui {
class frmSelectFTPFolder;
}

namespace quorin::jobeditor {

class frmSelectFTPFolder : public QDialog
{
    Q_OBJECT
public:
    using Chosen = std::function<void(const std::optional<QString> &folder)>;

    frmSelectFTPFolder(kit::UserPrompts &prompts, std::unique_ptr<FtpClient> client,
                       QWidget *parent);
    ~frmSelectFTPFolder() override;

    // Opens window-modal over the parent, connects and lists the server's root; returns at
    // once. `chosen` runs once when the dialog closes.
    void Show(const FtpSettings &settings, Chosen chosen);

    // What the list shows: ".." first, then the folder's items.
    QStringList Rows() const;
    FtpFolderPath CurrentFolder() const { return m_folder; }
    // A server answer is awaited.
    bool Busy() const { return m_pending > 0; }
    QString Status() const;

signals:
    // A listing arrived (after connecting or going into a folder).
    void listed();
    // Connecting or listing failed.
    void failed();

private:
    struct Listing
    {
        FtpResult result;
        QList<FtpEntry> entries;
        FtpFolderPath folder; // the folder listed
    };
    void connectAndList();
    void listFolder(const FtpFolderPath &folder);
    void runOnServer(std::function<Listing(FtpClient &)> work,
                     std::function<void(const Listing &)> done);
    void showListing(const FtpFolderPath &folder, const Listing &listing);
    void setBusy(bool busy);
    void ListView1_DblClick();
    void cmdSelect_Click();
    void finish(const std::optional<QString> &folder);
    void tell(const QString &text);

    std::unique_ptr<Ui::frmSelectFTPFolder> ui;
    kit::UserPrompts &m_prompts;
    std::shared_ptr<FtpClient> m_client;
    std::unique_ptr<QThread> m_worker;
    std::vector<std::unique_ptr<QThread>> m_retired; // workers of showings that ended
    FtpFolderPath m_folder;
    Chosen m_chosen;
    int m_pending = 0; // server answers not yet delivered
    int m_showing = 0; // counts showings and their ends, so late answers are dropped
};

} // namespace quorin::jobeditor
