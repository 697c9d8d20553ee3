/*
 * Finds, deletes, stages and swaps the files of one archive set: an archive path plus the numbered
 * parts "<base>.zNN" beside it. split() cuts a path into folder, base and extension, and
 * numbered() and the naming functions build on it. replace() moves a staged set onto the final
 * names in four steps. It links each part under its new name through a spare link, renames the
 * spare over the target, flushes, and only then removes the old names.
 */
#include "engine/ArchiveParts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>

#include <fcntl.h>
#include <unistd.h>

namespace quorin::engine::ArchiveParts {

namespace {

struct Split
{
    QString folder;
    QString base;      // file name up to its last "."
    QString extension; // with the dot, or empty
};

Split split(const QString &archivePath)
{
    const QFileInfo info(archivePath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // With no dot, or a dot at index 0, there is no extension, so ".zip" keeps ".zip" as its base.
    // "a.tar.zip" gives base "a.tar" and extension ".zip".
    if (dot <= 0)
        return {info.path(), name, QString()};
    return {info.path(), name.left(dot), name.mid(dot)};
}

// The numbered parts "<base>.zNN" with their numbers, ordered by number.
QList<QPair<int, QString>> numbered(const Split &s)
{
    const QRegularExpression pattern(
        QStringLiteral("^%1\\.z(\\d{2,})$").arg(QRegularExpression::escape(s.base)));
    QList<QPair<int, QString>> found;
    const QDir dir(s.folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const auto match = pattern.match(name);
        if (match.hasMatch())
            found.append({match.captured(1).toInt(), dir.filePath(name)});
    }
    std::sort(found.begin(), found.end());
    return found;
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool renameOver(const QString &from, const QString &to)
{
    return std::rename(native(from).constData(), native(to).constData()) == 0;
}

// Gives `from` the name `to` as well (replacing whatever `to` named), keeping `from`. Where
// the file system has no links the file is renamed instead.
bool place(const QString &from, const QString &to)
{
    // The spare name carries the process id. Any leftover spare is unlinked first, since link()
    // fails on an existing name. Only the listed no-link errors fall back to a rename; other
    // errors, such as a missing source, fail.
    const QString link = spareLinkPath(to, ::getpid());
    ::unlink(native(link).constData());
    if (::link(native(from).constData(), native(link).constData()) != 0) {
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK &&
            errno != ENOSYS)
            return false;
        return renameOver(from, to);
    }
    const bool renamed = renameOver(link, to);
    // Renaming a link onto another link of the same file changes nothing: the spare goes.
    ::unlink(native(link).constData());
    return renamed;
}

bool syncPath(const QString &path, int flags)
{
    const int fd = ::open(native(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    // EINVAL and EROFS, which mean a file or file system that cannot be synced, count as success.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return ok;
}

} // namespace

QStringList existing(const QString &archivePath)
{
    QStringList parts;
    for (const auto &[number, path] : numbered(split(archivePath)))
        parts << path;
    if (QFileInfo::exists(archivePath))
        parts << archivePath;
    return parts;
}

bool remove(const QString &archivePath)
{
    bool ok = true;
    // The removal is evaluated before the &&, so one failure does not skip the remaining parts.
    for (const QString &part : existing(archivePath))
        ok = QFile::remove(part) && ok;
    return ok;
}

QString stagingPath(const QString &archivePath, qint64 processId)
{
    const Split s = split(archivePath);
    // For /b/job.zip and process 4321, this gives /b/job.new-4321.zip.
    return QDir(s.folder).filePath(
        QStringLiteral("%1.new-%2%3").arg(s.base, QString::number(processId), s.extension));
}

std::optional<Staged> stagedArchive(const QString &path)
{
    const Split s = split(path);
    static const QRegularExpression marker(QStringLiteral("^(.+)\\.new-(\\d+)$"));
    const auto match = marker.match(s.base);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 pid = match.captured(2).toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    // For example, /b/job.new-4321.zip gives /b/job.zip and 4321.
    return Staged{QDir(s.folder).filePath(match.captured(1) + s.extension), pid};
}

QString counterpart(const QString &part, const QString &from, const QString &to)
{
    if (part == from)
        return to;
    const Split source = split(from);
    const Split target = split(to);
    const QString name = QFileInfo(part).fileName();
    // Take part /s/x.new-7.z03 of /s/x.new-7.zip with target /d/x.zip. Cutting the source base's 7
    // characters leaves ".z03", which gives /d/x.z03.
    return QDir(target.folder).filePath(target.base + name.mid(source.base.size()));
}

QString spareLinkPath(const QString &target, qint64 processId)
{
    const QFileInfo info(target);
    return info.dir().filePath(QStringLiteral(".%1.link-%2").arg(info.fileName()).arg(processId));
}

bool sync(const QStringList &paths)
{
    bool ok = true;
    std::set<QString> folders;
    for (const QString &path : paths) {
        ok = syncPath(path, O_RDONLY) && ok;
        folders.insert(QFileInfo(path).absolutePath());
    }
    for (const QString &folder : folders)
        ok = syncPath(folder, O_RDONLY | O_DIRECTORY) && ok;
    return ok;
}

std::optional<QStringList> replace(const QString &from, const QString &to,
                                   const std::function<void()> &afterEachStep)
{
    auto stepped = [&](bool ok) {
        if (ok && afterEachStep)
            afterEachStep();
        return ok;
    };
    const Split source = split(from);
    const QList<QPair<int, QString>> fromParts = numbered(source);
    const bool lastPartThere = QFileInfo::exists(from);
    // Untouched (or only linked so far): the set is whole under `from`, its size known.
    const bool whole =
        lastPartThere && (fromParts.isEmpty() || (fromParts.first().first == 1 &&
                                                  fromParts.last().first == fromParts.size()));
    if (whole) {
        for (const auto &[number, path] : numbered(split(to))) {
            if (number > fromParts.size() && !stepped(QFile::remove(path)))
                return std::nullopt;
        }
    }
    for (const auto &[number, path] : fromParts) {
        if (!stepped(place(path, counterpart(path, from, to))))
            return std::nullopt;
    }
    // Where a rename fallback already took the archive, `from` no longer has it and this step is
    // skipped.
    if (lastPartThere && !stepped(place(from, to)))
        return std::nullopt;
    // sync() flushes `to` and its folder, which holds every moved part's new name.
    if (!sync({to}))
        return std::nullopt;
    // The names of `from` that links left behind.
    remove(from);
    return existing(to);
}

} // namespace quorin::engine::ArchiveParts
