#include "engine/ArchiveParts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace quorin::engine::ArchiveParts {

namespace {

struct Split
{
    QString folder;
    QString base; // file name up to its last "."
    QString extension; // with the dot, or empty
};

Split split(const QString &archivePath)
{
    const QFileInfo info(archivePath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {info.path(), name, QString()};
    return {info.path(), name.left(dot), name.mid(dot)};
}

// The numbered parts "<base>.zNN", ordered by their number.
QStringList numberedParts(const Split &s)
{
    const QRegularExpression pattern(QStringLiteral("^%1\\.z(\\d{2,})$").arg(QRegularExpression::escape(s.base)));
    QList<QPair<int, QString>> found;
    const QDir dir(s.folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const auto match = pattern.match(name);
        if (match.hasMatch())
            found.append({match.captured(1).toInt(), dir.filePath(name)});
    }
    std::sort(found.begin(), found.end());
    QStringList paths;
    for (const auto &[number, path] : found)
        paths << path;
    return paths;
}

bool renameOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

QStringList existing(const QString &archivePath)
{
    QStringList parts = numberedParts(split(archivePath));
    if (QFileInfo::exists(archivePath))
        parts << archivePath;
    return parts;
}

bool remove(const QString &archivePath)
{
    bool ok = true;
    for (const QString &part : existing(archivePath))
        ok = QFile::remove(part) && ok;
    return ok;
}

QString stagingPath(const QString &archivePath, qint64 processId)
{
    const Split s = split(archivePath);
    return QDir(s.folder).filePath(QStringLiteral("%1.new-%2%3").arg(s.base, QString::number(processId), s.extension));
}

bool rename(const QString &from, const QString &to)
{
    const Split source = split(from);
    const Split target = split(to);
    bool ok = true;
    const QRegularExpression number(QStringLiteral("\\.z(\\d{2,})$"));
    for (const QString &part : numberedParts(source)) {
        const QString digits = number.match(part).captured(1);
        ok = renameOver(part, QDir(target.folder).filePath(target.base + QStringLiteral(".z") + digits)) && ok;
    }
    if (QFileInfo::exists(from))
        ok = renameOver(from, to) && ok;
    return ok;
}

} // namespace quorin::engine::ArchiveParts
