/*
 * Checks writer settings, keeps the list of files to add and runs one archive write over them.
 * run() clears the abort flag, validates and hands the list to a ZipWriterRun. It then puts the
 * list back, with any files added during the run after it, and derives problem() from the result.
 */
#include "zip/ZipWriter.h"

#include "zip/ZipWriterRun.h"

#include <cstring>
#include <iterator>
#include <utility>

namespace quorin::zip {

ZipWriter::ZipWriter(ZipWriterSettings settings) : m_settings(std::move(settings))
{}

ZipWriter::~ZipWriter() = default;

ZipResult ZipWriter::validate(const ZipWriterSettings &settings, QString *problem)
{
    const auto refuse = [&](const QString &text) {
        if (problem)
            *problem = text;
        return ZipResult::InvalidSettings;
    };
    if (settings.archivePath.isEmpty())
        return refuse(QStringLiteral("The archive has no path."));
    // A part size of 0 passes; a positive one below MinimumPartSize is refused.
    if (settings.partSize < 0 ||
        (settings.partSize > 0 && settings.partSize < ZipWriterSettings::MinimumPartSize))
        return refuse(QStringLiteral(
            "The part size of a split archive must be at least 65,536 bytes (64 KiB)."));
    // The level is checked only for Deflate; Store and Bzip2 pass whatever level is set.
    if (settings.method == ZipMethod::Deflate && (settings.level < 1 || settings.level > 9))
        return refuse(QStringLiteral("The deflate level must be from 1 to 9."));
    if (settings.method != ZipMethod::Store && settings.method != ZipMethod::Deflate &&
        settings.method != ZipMethod::Bzip2)
        return refuse(QStringLiteral("The compression method is not known."));
    switch (settings.encryption) {
    case ZipEncryption::None:
        break;
    case ZipEncryption::Traditional:
    case ZipEncryption::Aes128:
    case ZipEncryption::Aes192:
    case ZipEncryption::Aes256:
        if (settings.password.isEmpty())
            return refuse(QStringLiteral("An encrypted archive needs a password."));
        break;
    default:
        return refuse(QStringLiteral("The encryption method is not known."));
    }
    if (settings.threads < 0)
        return refuse(QStringLiteral("The number of threads cannot be negative."));
    // Cleared on success so that no sentence from an earlier check remains.
    if (problem)
        problem->clear();
    return ZipResult::Success;
}

void ZipWriter::addFile(const QString &sourcePath, const QString &entryName)
{
    // A name given as the path's own string (shared), or spelled alike, is the path itself.
    if (entryName.isNull() == sourcePath.isNull() &&
        ((entryName.constData() == sourcePath.constData() &&
          entryName.size() == sourcePath.size()) ||
         entryName == sourcePath)) {
        m_files.push_back({sourcePath});
        return;
    }
    // emplace_back on a deque keeps the earlier names where they are, so every stored pointer
    // stays valid until clearFiles().
    m_files.push_back({sourcePath, &m_otherNames.emplace_back(entryName)});
}

ZipResult ZipWriter::run()
{
    // Reset first: an abort() called before run() has no effect on this run.
    m_abort.store(false);
    // On InvalidSettings, m_problem keeps validate's sentence.
    if (const ZipResult r = validate(m_settings, &m_problem); r != ZipResult::Success)
        return r;
    // Without a handler set, the run gets one that keeps every proposed entry name.
    struct NoEvents : ZipWriterEvents
    {
        bool keepsEntryNames() const override { return true; }
    } noEvents;
    ZipWriterRun run(m_settings, m_events ? *m_events : noEvents, m_abort, PieceSize);
    // The run refers to the list throughout: a file added meanwhile waits for the next run.
    std::vector<ZipWriterSource> files = std::exchange(m_files, {});
    const ZipResult result = run.run(files);
    // Files added during the run go after the run's list, so the order of adding is kept.
    files.insert(files.end(), std::make_move_iterator(m_files.begin()),
                 std::make_move_iterator(m_files.end()));
    m_files = std::move(files);
    m_problem.clear();
    // Only write failures with a known error number get a reason; every other result leaves
    // problem() empty.
    if ((result == ZipResult::WriteError || result == ZipResult::DiskFull) &&
        run.writeErrorNumber() != 0)
        m_problem = QString::fromLocal8Bit(std::strerror(run.writeErrorNumber()));
    return result;
}

} // namespace quorin::zip
