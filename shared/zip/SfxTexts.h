#pragma once
// The texts the self-restoring stub shows. They travel in the archive comment so that
// the engine can set them: the first line "qorsfx-texts", then "key=value" lines in
// UTF-8 ("\n" inside a value is a line break, "\\" a backslash). A text that the
// comment does not set keeps its default.

#include <QByteArray>
#include <QString>

namespace quorin::zip {

struct SfxTexts
{
    QString ok = QStringLiteral("OK");
    QString cancel = QStringLiteral("Cancel");
    QString title = QStringLiteral("Quorin Ferrovale Self-Restorer");
    QString welcome = QStringLiteral("Welcome to Quorin Ferrovale Self-Restorer. This program will "
                                     "restore some files onto your system.");
    QString folderPrompt =
        QStringLiteral("Select the folder where you want to restore the files to.");
    QString abortQuestion = QStringLiteral("Are you sure you want to abort the restore process?");
    QString progress = QStringLiteral("Restoring file:");
    QString password = QStringLiteral("Password:");

    // Reads the texts from an archive comment; any other comment gives the defaults.
    // Keys: ok, cancel, title, welcome, folderPrompt, abortQuestion, progress, password,
    // or the writer's slot names (button0, button1, string1, message3, 5, 9, 12, 6).
    static SfxTexts fromComment(const QByteArray &comment);
    // The comment that carries these texts, under the short keys.
    QByteArray toComment() const;
};

} // namespace quorin::zip
