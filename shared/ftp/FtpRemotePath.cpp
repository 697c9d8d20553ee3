/*
 * Turns remote path texts into checked segments and renders them for URLs and for messages.
 * folder() and file() both go through parse(), which first refuses control characters, then splits
 * the text on either separator, drops empty segments and refuses "." and ".." segments. For a
 * file, the last segment becomes the name. A refused path carries only its problem text, with no
 * folders and no name, so its urlPath() names just the root.
 */
#include "ftp/FtpRemotePath.h"

#include <QUrl>

namespace quorin {

// Only the category Other_Control counts, which includes tab, CR, LF and the other C0 and C1
// codes.
bool FtpRemotePath::hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

FtpRemotePath FtpRemotePath::folder(const QString &text)
{
    return parse(text, false);
}

FtpRemotePath FtpRemotePath::file(const QString &text)
{
    return parse(text, true);
}

FtpRemotePath FtpRemotePath::parse(const QString &text, bool isFile)
{
    FtpRemotePath path;
    path.m_isFile = isFile;
    if (hasControlCharacter(text)) {
        path.m_problem = QStringLiteral("The remote path contains a control character.");
        return path;
    }
    QString segment;
    QStringList segments;
    for (const QChar c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\')) {
            if (!segment.isEmpty())
                segments << segment;
            segment.clear();
        } else {
            segment += c;
        }
    }
    // A text that ends in a separator, and an empty text, leave the last segment empty. As a file,
    // "existing/" is therefore refused, while "existing" names a file in the root.
    const bool endsInSeparator = segment.isEmpty();
    if (!segment.isEmpty())
        segments << segment;

    for (const QString &s : segments) {
        // Only the exact segments "." and ".." are refused; "..." or ".zip" pass.
        if (s == QLatin1String(".") || s == QLatin1String("..")) {
            path.m_problem =
                QStringLiteral("The remote path \"%1\" contains \".\" or \"..\".").arg(text);
            return path;
        }
    }
    if (isFile) {
        if (segments.isEmpty() || endsInSeparator) {
            path.m_problem = QStringLiteral("The remote path \"%1\" names no file.").arg(text);
            return path;
        }
        path.m_fileName = segments.takeLast();
    }
    path.m_folders = segments;
    return path;
}

// Every segment is fully percent-encoded, so a blank, "#" or "%" inside a name can neither end nor
// split it. The folders "my backups" and "#1" with the file "a.zip" give
// "/%2Fmy%20backups/%231/a.zip".
QString FtpRemotePath::urlPath() const
{
    QString out = QStringLiteral("/%2F");
    for (const QString &folder : m_folders)
        out += QString::fromLatin1(QUrl::toPercentEncoding(folder)) + QLatin1Char('/');
    if (m_isFile)
        out += QString::fromLatin1(QUrl::toPercentEncoding(m_fileName));
    return out;
}

// The segments are joined with "/" whatever separator the text used. The root shows as "/" and a
// file in the root as "/name".
QString FtpRemotePath::display() const
{
    QString out = QStringLiteral("/") + m_folders.join(QLatin1Char('/'));
    if (m_isFile)
        out += (m_folders.isEmpty() ? QString() : QStringLiteral("/")) + m_fileName;
    return out;
}

} // namespace quorin
