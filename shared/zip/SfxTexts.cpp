/*
 * Turns the stub's texts into an archive comment and back: toComment writes the tag line and one
 * escaped key=value line per text, and fromComment checks the tag, unescapes each value and stores
 * it in the field whose short key or slot name matches. Any non-empty text survives the round trip
 * unchanged.
 */
#include "zip/SfxTexts.h"

#include "zip/ZipFormat.h"

#include <QList>
#include <QPair>

namespace quorin::zip {

namespace {

// A backslash followed by n gives a line break, and followed by any other character gives that
// character, so a doubled backslash gives one. A lone backslash at the very end is kept.
QString unescape(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[++i];
            out.append(next == QLatin1Char('n') ? QChar(u'\n') : next);
        } else {
            out.append(value[i]);
        }
    }
    return out;
}

QString escape(QString value)
{
    // Backslashes are doubled before line breaks become backslash-n. The other order would double
    // the backslash just written, and a line break would come back as a backslash and an n.
    return value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

} // namespace

SfxTexts SfxTexts::fromComment(const QByteArray &comment)
{
    SfxTexts texts;
    const QStringList lines = QString::fromUtf8(comment).split(QLatin1Char('\n'));
    // Without the tag on the first line (spaces around it are ignored), every text keeps its
    // default.
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String(format::SfxTextsTag))
        return texts;
    const QList<QPair<QStringList, QString *>> fields{
        {{QStringLiteral("ok"), QLatin1String(format::sfxkey::OkButton)}, &texts.ok},
        {{QStringLiteral("cancel"), QLatin1String(format::sfxkey::CancelButton)}, &texts.cancel},
        {{QStringLiteral("title"), QLatin1String(format::sfxkey::Title)}, &texts.title},
        {{QStringLiteral("welcome"), QLatin1String(format::sfxkey::Welcome)}, &texts.welcome},
        {{QStringLiteral("folderPrompt"), QLatin1String(format::sfxkey::FolderPrompt)},
         &texts.folderPrompt},
        {{QStringLiteral("abortQuestion"), QLatin1String(format::sfxkey::AbortQuestion)},
         &texts.abortQuestion},
        {{QStringLiteral("progress"), QLatin1String(format::sfxkey::Progress)}, &texts.progress},
        {{QStringLiteral("password"), QLatin1String(format::sfxkey::PasswordPrompt)},
         &texts.password},
    };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines with no '=' or with an empty key are skipped. The value starts after the first
        // '=', so it may itself contain '='.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        const QString value = unescape(line.mid(eq + 1));
        // An empty value leaves the default. When a key appears twice, the later non-empty value
        // wins.
        for (const auto &[keys, target] : fields)
            if (keys.contains(key) && !value.isEmpty())
                *target = value;
    }
    return texts;
}

QByteArray SfxTexts::toComment() const
{
    QString text = QLatin1String(format::SfxTextsTag);
    // All eight texts are written, defaults included. An empty text is written as key= and so
    // reads back as its default.
    const QList<QPair<const char *, const QString *>> items{{"ok", &ok},
                                                            {"cancel", &cancel},
                                                            {"title", &title},
                                                            {"welcome", &welcome},
                                                            {"folderPrompt", &folderPrompt},
                                                            {"abortQuestion", &abortQuestion},
                                                            {"progress", &progress},
                                                            {"password", &password}};
    for (const auto &[key, value] : items)
        text += QLatin1Char('\n') + QLatin1String(key) + QLatin1Char('=') + escape(*value);
    return text.toUtf8();
}

} // namespace quorin::zip
