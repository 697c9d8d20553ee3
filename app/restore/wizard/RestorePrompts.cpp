/*
 * Implements the File Exists and Enter Password dialogs and DialogRestoreDialogs, which opens them
 * through kit::OpenQuestion and turns the finished dialog into the RestoreDialogs callback. Each
 * dialog stores its answer in members before accept, and the callback reads those members back
 * from the dialog; a dialog closed any other way keeps the defaults, Closed with Apply to All off,
 * or cancelled.
 */
#include "restore/wizard/RestorePrompts.h"

#include "ui_frmOverwrite.h"
#include "ui_frmPassword.h"

#include "kit/DialogPrompts.h"

#include <QFileInfo>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace quorin::restore {

namespace {

void showIcon(QLabel &label, QStyle::StandardPixmap icon)
{
    // The style's standard icon drawn at 32 by 32 pixels.
    label.setPixmap(label.style()->standardIcon(icon).pixmap(32, 32));
}

} // namespace

frmOverwrite::frmOverwrite(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmOverwrite>())
{
    ui->setupUi(this);
    showIcon(*ui->imgIcon, QStyle::SP_MessageBoxQuestion);
    // The caption's scroll area looks like the dialog itself.
    ui->scrCaption->viewport()->setAutoFillBackground(false);
    ui->lblCaption->setAutoFillBackground(false);
    // Both buttons go through answer, which reads the check box at the moment of the click.
    connect(ui->cmdYes, &QPushButton::clicked, this, [this] { answer(OverwriteAnswer::Yes); });
    connect(ui->cmdNo, &QPushButton::clicked, this, [this] { answer(OverwriteAnswer::No); });
}

frmOverwrite::~frmOverwrite() = default;

void frmOverwrite::setTheCaption(const QString &caption)
{
    QLabel &label = *ui->lblCaption;
    label.setText(caption);
    // A caption holding a deep path could make the dialog wider or taller than the screen: it
    // wraps within half the screen's width and past half its height it scrolls, so the buttons
    // stay in sight.
    ensurePolished(); // the measures below in the font the dialog shows
    label.ensurePolished();
    // Measures against the parent's screen when there is a parent, else the dialog's own; with no
    // screen at all 800 by 600 is assumed.
    const QScreen *shown = parentWidget() ? parentWidget()->screen() : screen();
    const QSize room = shown ? shown->availableGeometry().size() : QSize(800, 600);
    // The label's preferred width capped at half the screen, never below its minimum: on a
    // 1920-wide screen a caption wanting 1400 wraps at 960.
    const int width =
        std::max(label.minimumWidth(), std::min(label.sizeHint().width(), room.width() / 2));
    const int height = label.heightForWidth(width);
    const int most = room.height() / 2;
    QScrollArea &area = *ui->scrCaption;
    // Room for the vertical bar is added only when the text will scroll, so the bar does not cover
    // it.
    const int bar = height > most ? area.verticalScrollBar()->sizeHint().width() : 0;
    area.setMinimumWidth(width + bar);
    // On a screen 1080 high the cap is 540: a caption 700 high shows 540 and scrolls.
    area.setFixedHeight(std::min(height, most));
}

void frmOverwrite::answer(int response)
{
    m_response = response;
    // Apply to All is read only here, so a dialog closed otherwise keeps it false.
    m_applyToAll = ui->chkAllFiles->isChecked();
    accept();
}

frmPassword::frmPassword(kit::UserPrompts &prompts, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmPassword>()), m_prompts(prompts)
{
    ui->setupUi(this);
    showIcon(*ui->imgIcon, QStyle::SP_MessageBoxInformation);
    connect(ui->cmdOK, &QPushButton::clicked, this, &frmPassword::cmdOK_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

frmPassword::~frmPassword() = default;

void frmPassword::setRequest(const PasswordRequest &request)
{
    // Only the archive's file name is shown, not its folder.
    const QString subject = QStringLiteral("The password of the backup file %1 of the job %2:")
                                .arg(QFileInfo(request.archivePath).fileName(), request.jobName);
    ui->lblSubject->setText(
        request.previousWasWrong ? QStringLiteral("The password was wrong. ") + subject : subject);
}

QString frmPassword::Subject() const
{
    return ui->lblSubject->text();
}

void frmPassword::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ui->txtPassword->setFocus();
}

void frmPassword::cmdOK_Click()
{
    // Exactly as typed: an archive's password may begin or end with blanks.
    const QString typed = ui->txtPassword->text();
    // The dialog stays open with no password stored, so an empty password is never handed on.
    if (typed.isEmpty()) {
        m_prompts.tell(this, {QStringLiteral("Ferrovale"),
                              QStringLiteral("Please enter a password."),
                              {kit::UserPrompts::Button::Ok},
                              kit::UserPrompts::Icon::Information});
        ui->txtPassword->setFocus();
        return;
    }
    m_password = typed;
    // The only place cancelled is cleared; Cancel and the close box reject and leave it true.
    m_cancelled = false;
    accept();
}

RestoreDialogs::Handle
DialogRestoreDialogs::askOverwrite(QWidget *parent, const QString &caption,
                                   std::function<void(OverwriteAnswer)> answered)
{
    auto *dialog = new frmOverwrite(parent);
    dialog->setTheCaption(caption);
    return kit::OpenQuestion(
        dialog, parent, [answered = std::move(answered)](QDialog &finished, int) {
            const auto &overwrite = static_cast<const frmOverwrite &>(finished);
            // The cast holds because this callback is given only the frmOverwrite made above.
            answered({overwrite.Response(), overwrite.ApplyToAll()});
        });
}

RestoreDialogs::Handle
DialogRestoreDialogs::askPassword(QWidget *parent, const PasswordRequest &request,
                                  std::function<void(std::optional<QString>)> entered)
{
    auto *dialog = new frmPassword(m_prompts, parent);
    dialog->setRequest(request);
    return kit::OpenQuestion(
        dialog, parent, [entered = std::move(entered)](QDialog &finished, int) {
            const auto &password = static_cast<const frmPassword &>(finished);
            // A password handed on is never empty, since OK refuses an empty box.
            entered(password.Cancelled() ? std::nullopt
                                         : std::optional<QString>(password.Password()));
        });
}

} // namespace quorin::restore
