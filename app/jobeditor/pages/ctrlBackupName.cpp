#include "jobeditor/pages/ctrlBackupName.h"

#include "ui_ctrlBackupName.h"

#include "core/JobNameRules.h"

namespace quorin::jobeditor {

ctrlBackupName::ctrlBackupName(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ctrlBackupName>())
{
    ui->setupUi(this);
    connect(ui->txtJobName, &QLineEdit::textEdited, this, &ctrlBackupName::keepNameAllowed);
    connect(ui->txtJobDescription, &QPlainTextEdit::textChanged, this,
            &ctrlBackupName::keepDescriptionShort);
}

ctrlBackupName::~ctrlBackupName() = default;

NameValues ctrlBackupName::values() const
{
    return {ui->txtJobName->text(), ui->txtJobDescription->toPlainText()};
}

void ctrlBackupName::setValues(const NameValues &values)
{
    setJobName(values.JobName);
    setJobDescription(values.JobDescription);
}

void ctrlBackupName::setJobName(const QString &name)
{
    ui->txtJobName->setText(name);
}

// A stored description longer than the box takes when typed stays as it is.
void ctrlBackupName::setJobDescription(const QString &description)
{
    m_typedFrom = description;
    const QSignalBlocker quiet(ui->txtJobDescription);
    ui->txtJobDescription->setPlainText(description);
}

QWidget *ctrlBackupName::boxOf(ProblemBox box) const
{
    return box == ProblemBox::JobName ? ui->txtJobName : nullptr;
}

void ctrlBackupName::setJobNameReadOnly(bool readOnly)
{
    ui->txtJobName->setEnabled(!readOnly);
}

void ctrlBackupName::SetFocusJobName()
{
    ui->txtJobName->setFocus();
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

// Typing stops at 42 characters; a longer description set from outside may only get shorter.
void ctrlBackupName::keepDescriptionShort()
{
    QPlainTextEdit &box = *ui->txtJobDescription;
    const QString text = box.toPlainText();
    const qsizetype allowed = std::max<qsizetype>(DescriptionLength, m_typedFrom.size());
    if (text.size() <= allowed) {
        if (text.size() < m_typedFrom.size())
            m_typedFrom = text;
        return;
    }
    const QSignalBlocker quiet(&box);
    box.setPlainText(text.left(allowed));
    QTextCursor end = box.textCursor();
    end.movePosition(QTextCursor::End);
    box.setTextCursor(end);
}

} // namespace quorin::jobeditor
