/*
 * Runs one restore over a ZipReader. open() keeps its result and, on success, reads the texts from
 * the archive comment; run() reports a failed open, otherwise asks welcome and folder unless a
 * folder was given, extracts every entry with paths kept, and summarises a failure. During run()
 * m_prompts points at its prompts and the reader's events are forwarded there; each progress
 * report or file start also polls abortConfirmed and aborts the reader on yes.
 */
#include "zip/sfx/SfxRestorer.h"

#include <QFileInfo>

namespace quorin::zip::sfx {

SfxRestorer::SfxRestorer(const QString &archivePath) : m_archivePath(archivePath)
{
    // Outside run() m_prompts is null, so events are dropped and a password question gets no
    // answer.
    m_reader.setEvents(this);
}

ZipResult SfxRestorer::open()
{
    m_openResult = m_reader.open(m_archivePath);
    if (m_openResult == ZipResult::Success)
        m_texts = SfxTexts::fromComment(m_reader.comment());
    return m_openResult;
}

ZipResult SfxRestorer::run(SfxPrompts &prompts, const std::optional<QString> &folder)
{
    m_prompts = &prompts;
    if (m_openResult != ZipResult::Success) {
        prompts.showFailure(
            QStringLiteral("%1\n%2").arg(describe(m_openResult), m_reader.errorText()));
        return m_openResult;
    }
    if (!folder && !prompts.welcome())
        return ZipResult::Aborted;
    const std::optional<QString> target =
        folder ? folder : prompts.chooseFolder(QFileInfo(m_archivePath).absolutePath());
    // An empty folder counts as a cancel too.
    if (!target || target->isEmpty())
        return ZipResult::Aborted;

    prompts.restoreStarted();
    m_left.clear();
    const ZipResult result =
        m_reader.extract(m_reader.entryNames(), {*target, ZipReader::PathMode::KeepPaths, false});
    prompts.restoreFinished();
    m_prompts = nullptr;
    // Aborted stays quiet because the user asked for it. For example, 14 left entries give the
    // result, the error text if any, 10 names and "4 more files were not restored.".
    if (result != ZipResult::Success && result != ZipResult::Aborted) {
        // The entries not restored follow the first failure, a few of them by name.
        constexpr qsizetype Named = 10;
        QStringList lines{describe(result)};
        if (!m_reader.errorText().isEmpty())
            lines << m_reader.errorText();
        lines << m_left.mid(0, Named);
        if (m_left.size() > Named)
            lines << QStringLiteral("%1 more files were not restored.").arg(m_left.size() - Named);
        prompts.showFailure(lines.join(QLatin1Char('\n')));
    }
    return result;
}

void SfxRestorer::progress(const ZipProgress &progress)
{
    if (!m_prompts)
        return;
    m_prompts->progress(progress);
    if (m_prompts->abortConfirmed())
        m_reader.abort();
}

std::optional<QString> SfxRestorer::password(const QString &, bool previousWasWrong)
{
    return m_prompts ? m_prompts->password(previousWasWrong) : std::nullopt;
}

void SfxRestorer::fileLeft(const ZipEntryInfo &entry, const QString &reason)
{
    m_left << QStringLiteral("%1 was not restored: %2").arg(entry.name, reason);
}

void SfxRestorer::fileStarted(const ZipEntryInfo &entry, const QString &)
{
    if (!m_prompts)
        return;
    m_prompts->fileStarted(entry.name);
    if (m_prompts->abortConfirmed())
        m_reader.abort();
}

} // namespace quorin::zip::sfx
