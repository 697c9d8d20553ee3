#pragma once
// What one archive is written with: where, how each entry is compressed and encrypted,
// how the archive is cut into parts, which files are left out, and the parts of the
// surroundings that tests replace (free space of a medium, file access, random bytes).

#include "zip/ZipEntryInfo.h" // ZipEncryption, shared with the reader
#include "zip/ZipOutputFile.h"
#include "zip/ZipSourceFile.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "core/WildcardPattern.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace quorin::zip {

enum class ZipMethod : std::int32_t {
    Store = 0,
    Deflate = 8,
    Bzip2 = 12,
};

struct ZipWriterSettings
{
    static constexpr std::int64_t MinimumPartSize = 65536;

    // The finished archive; for split and spanned sets the last part's name ("name.zip"),
    // the others being "name.z01", "name.z02", ...
    QString archivePath;

    ZipMethod method = ZipMethod::Deflate;
    int level = 6; // deflate 1..9; bzip2 always compresses at 9; ignored for store

    // None, Traditional (PKWARE) or Aes128/192/256 (WinZip AES, AE-2).
    ZipEncryption encryption = ZipEncryption::None;
    QString password; // UTF-8 in the archive

    // 0: one file. Otherwise split parts of this size (at least MinimumPartSize).
    std::int64_t partSize = 0;
    // Spanned media: each medium (the archive's folder) is filled up to its free space and
    // the events' insertDisk asks for the next one. Ignored when partSize is set.
    bool spanned = false;
    // Free bytes of a medium's folder; the default asks the file system.
    std::function<std::int64_t(const QString &folder)> freeSpace;

    // A self-restoring archive: this stub file first, the archive after it, with the
    // stub's texts in the archive comment. Empty for a plain archive.
    QString stubPath;
    QList<QPair<QString, QString>> stubTexts;
    QString comment; // archive comment of a plain archive

    // Files that match are skipped: a bare pattern ("*.tmp") matches file names in every
    // folder, a pattern with a folder ("/data/cache/*.tmp") the files of that folder and
    // of the folders below it; a path without wildcards ("/data/a.txt") that one file only.
    QList<WildcardPattern> excludes;
    // Attribute bits a file must carry (0 = every file); the predicate decides, since
    // the engine keeps the attributes itself. Without a predicate the requirement holds.
    int requiredAttributes = 0;
    std::function<bool(const QString &sourcePath, int requiredAttributes)> hasAttributes;

    int threads = 0;    // 0: one per core
    QString tempFolder; // unused: the archive is written beside its final name

    // Test seams. Random bytes for AES salts and the traditional encryption header (the
    // default draws from the system); how source files are opened and archive files made.
    std::function<void(std::span<std::uint8_t>)> randomBytes;
    std::shared_ptr<ZipSourceOpener> sourceOpener;
    std::shared_ptr<ZipOutputFileFactory> outputFactory;
};

} // namespace quorin::zip
