#pragma once
// The self-restorer's flow: open the archive (the program's own file), welcome, ask for
// the folder, restore every entry with progress, the password when needed and the
// abort question, and report a failure. Existing files are replaced; an entry whose place
// holds the other kind (a folder where a file goes) is not restored and named at the end.

#include "zip/sfx/SfxPrompts.h"
#include "zip/SfxTexts.h"
#include "zip/ZipReader.h"
#include "zip/ZipReaderEvents.h"

#include <QString>
#include <QStringList>

namespace quorin::zip::sfx {

class SfxRestorer : public ZipReaderEvents
{
public:
    explicit SfxRestorer(const QString &archivePath);

    // Opens the archive and reads its texts; the result is kept for run().
    ZipResult open();
    const SfxTexts &texts() const { return m_texts; }
    // Runs the flow with the given prompts; folder, when set, skips the folder question.
    ZipResult run(SfxPrompts &prompts, const std::optional<QString> &folder = std::nullopt);
    QString errorText() const { return m_reader.errorText(); }

    void progress(const ZipProgress &progress) override;
    std::optional<QString> password(const QString &entryName, bool previousWasWrong) override;
    void fileStarted(const ZipEntryInfo &entry, const QString &targetPath) override;
    void fileLeft(const ZipEntryInfo &entry, const QString &reason) override;

private:
    QString m_archivePath;
    ZipReader m_reader;
    SfxTexts m_texts;
    ZipResult m_openResult = ZipResult::ReadError;
    SfxPrompts *m_prompts = nullptr;
    QStringList m_left; // entries not restored, with their reasons
};

} // namespace quorin::zip::sfx
