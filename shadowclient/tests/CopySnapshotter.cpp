/*
 * Copies a volume's folder for the tests. snapshot copies every regular file under the volume into
 * <store>/<folderName>, keeping the relative paths, and returns the cleaned path of that folder.
 * release deletes the folder recursively.
 */
#include "shadowclient/tests/CopySnapshotter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace quorin::shadow::test {

CopySnapshotter::CopySnapshotter(QString store) : m_store(std::move(store))
{}

std::optional<QString> CopySnapshotter::snapshot(const QString &volume, const QString &folderName,
                                                 QString &why)
{
    const QDir source(volume);
    if (!source.exists()) {
        why = QStringLiteral("no such folder");
        return std::nullopt;
    }
    const QString target = QDir(m_store).filePath(folderName);
    if (!QDir().mkpath(target)) {
        why = QStringLiteral("cannot make the copy");
        return std::nullopt;
    }
    // Hidden files are copied. Symbolic links are neither copied nor followed, and folders with no
    // files in them are not recreated.
    QDirIterator files(volume, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString copy = QDir(target).filePath(source.relativeFilePath(file));
        QDir().mkpath(QFileInfo(copy).path());
        // QFile::copy does not overwrite, so a folderName whose copy was never released fails here
        // on its first file.
        if (!QFile::copy(file, copy)) {
            why = QStringLiteral("cannot copy ") + file;
            return std::nullopt;
        }
    }
    return QDir::cleanPath(target);
}

bool CopySnapshotter::release(const QString &snapshotPath, QString &why)
{
    // The path is removed with everything in it.
    if (!QDir(snapshotPath).removeRecursively()) {
        why = QStringLiteral("cannot remove the copy");
        return false;
    }
    return true;
}

} // namespace quorin::shadow::test
