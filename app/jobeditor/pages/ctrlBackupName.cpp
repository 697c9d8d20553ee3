#include "jobeditor/pages/ctrlBackupName.h"

#include "ui_ctrlBackupName.h"

#include "job/cJobStore.h"

#include "core/JobNameRules.h"

namespace quorin::jobeditor {

namespace {
const QString Title = QStringLiteral("Backup Name");
}

CheckResult checkJobName(const QString &name, const std::function<bool(const QString &)> &stored)
{
    if (name.trimmed().isEmpty())
        return ValidationProblem{Title, QStringLiteral("Please enter backup name.")};
    if (const auto problem = JobNameRules::problem(name))
        return ValidationProblem{Title, *problem};
    if (stored(name))
        return ValidationProblem{
            Title, QStringLiteral("Backup name exists. Please enter new backup name.")};
    return std::nullopt;
}

ctrlBackupName::ctrlBackupName(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ctrlBackupName>())
{
    ui->setupUi(this);
    connect(ui->txtJobName, &QLineEdit::textEdited, this, &ctrlBackupName::keepNameAllowed);
    connect(ui->txtJobDescription, &QPlainTextEdit::textChanged, this,
            &ctrlBackupName::keepDescriptionShort);
}

ctrlBackupName::~ctrlBackupName() = default;

QString ctrlBackupName::JobName() const
{
    return ui->txtJobName->text();
}

void ctrlBackupName::setJobName(const QString &name)
{
    ui->txtJobName->setText(name);
}

QString ctrlBackupName::JobDescription() const
{
    return ui->txtJobDescription->toPlainText();
}

void ctrlBackupName::setJobDescription(const QString &description)
{
    ui->txtJobDescription->setPlainText(description);
}

void ctrlBackupName::setJobNameReadOnly(bool readOnly)
{
    ui->txtJobName->setEnabled(!readOnly);
}

void ctrlBackupName::SetFocusJobName()
{
    ui->txtJobName->setFocus();
}

CheckResult ctrlBackupName::Check() const
{
    auto result =
        checkJobName(JobName(), [](const QString &name) { return cJobStore().JobExists(name); });
    if (result)
        result->box = ui->txtJobName;
    return result;
}

// Whatever the user put in (typing, pasting, dropping), the characters a job name may never
// hold are dropped; the cursor stays where it was among the characters that remain.
void ctrlBackupName::keepNameAllowed()
{
    QLineEdit &box = *ui->txtJobName;
    const QString text = box.text();
    const QString kept = JobNameRules::withoutRefusedCharacters(text);
    if (kept == text)
        return;
    const int cursor =
        JobNameRules::withoutRefusedCharacters(text.left(box.cursorPosition())).size();
    box.setText(kept);
    box.setCursorPosition(cursor);
}

void ctrlBackupName::keepDescriptionShort()
{
    QPlainTextEdit &box = *ui->txtJobDescription;
    const QString text = box.toPlainText();
    if (text.size() <= DescriptionLength)
        return;
    const QSignalBlocker quiet(&box);
    box.setPlainText(text.left(DescriptionLength));
    QTextCursor end = box.textCursor();
    end.movePosition(QTextCursor::End);
    box.setTextCursor(end);
}

} // namespace quorin::jobeditor
