/*
 * Writes, lists, edits and reads the per-run catalog files. On the engine side, CreateCatalog
 * opens a QSaveFile and writes the magic line while the header stays pending. The header is
 * written by WriteCatalogHeader, or before the first line, or at Close, so every file reads as
 * magic line, header lines, "files" marker, then catalog lines. readHeader checks that layout and
 * leaves the file positioned at the first catalog line; Open, Relocate and GetLocation build on
 * it. reset() is called by CreateCatalog, Open and Close, so one object is either writing or
 * reading, never both.
 */
#include "catalog/cCatalog.h"

#include "catalog/CatalogField.h"
#include "catalog/CatalogFilter.h"

#include "job/cBackupJob.h"

#include "core/JobNameRules.h"
#include "core/QuorinPaths.h"
#include "core/SecretBox.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace quorin {

namespace {

// readHeader compares the whole first line with this plus "\n", so any change makes existing
// catalogs unreadable and Open answers false for them.
const QByteArray Magic = QByteArrayLiteral("QUORIN-CATALOG\t1");
// Ends the header: every line after it is a catalog line.
const QByteArray FilesMarker = QByteArrayLiteral("files");
// The only words splitName accepts between the stamp and ".cat".
const QStringList MethodWords = {QStringLiteral("COPY"), QStringLiteral("FULL"),
                                 QStringLiteral("DIFF"), QStringLiteral("INCR")};
constexpr qsizetype FtpFieldCount = 6;
// Index into the stored list file, host, port, user, password, folder, and into the split location
// in GetLocation.
constexpr qsizetype FtpPasswordField = 4;
// A header longer than this is no header of ours.
constexpr int MaxHeaderLines = 64;

std::runtime_error failure(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

// The parts of "<job>.<stamp>.<WORD>.cat"; std::nullopt for any other name.
struct NameParts
{
    QString jobName;
    QString stamp;
};

// Example: "Docs.260504131415.FULL.cat" gives firstDot 4, stem "Docs.260504131415.FULL", wordDot
// 17, word "FULL", jobName "Docs" and stamp "260504131415".
std::optional<NameParts> splitName(const QString &name)
{
    const QString suffix = QLatin1Char('.') + cCatalog::Extension;
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QChar(0)) ||
        !name.endsWith(suffix))
        return std::nullopt;
    const qsizetype firstDot = name.indexOf(QLatin1Char('.'));
    const QString stem = name.left(name.size() - suffix.size());
    const qsizetype wordDot = stem.lastIndexOf(QLatin1Char('.'));
    // Refuses a name starting with "." and a name whose stamp between the first and last dot would
    // be empty.
    if (firstDot <= 0 || wordDot <= firstDot + 1)
        return std::nullopt;
    if (!MethodWords.contains(stem.mid(wordDot + 1)))
        return std::nullopt;
    NameParts parts{name.left(firstDot), stem.mid(firstDot + 1, wordDot - firstDot - 1)};
    // The job part must itself be a valid job name, so the catalogs of a job that could not exist
    // never list.
    if (!JobNameRules::isValid(parts.jobName))
        return std::nullopt;
    return parts;
}

// The wall-clock date and time a stamp stands for (labelled UTC, so that comparing two stamps
// compares their digits' meaning, not whatever the clock changes of the year did), or an
// invalid value for a stamp that does not read in the stamp format.
QDateTime stampMoment(const QString &stamp)
{
    const QDateTime local = QDateTime::fromString(stamp, cBackupJob::TimeStampFormat());
    if (!local.isValid())
        return {};
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

} // namespace

cCatalog::cCatalog() = default;

// A catalog that was never closed is dropped: QSaveFile discards its temporary file.
cCatalog::~cCatalog() = default;

QString cCatalog::FieldSeparator()
{
    return CatalogField::Separator;
}

QString cCatalog::CatalogFolder()
{
    return QuorinPaths::dataSubFolder(QStringLiteral("catalog"));
}

QString cCatalog::KindText(DestinationKind kind)
{
    switch (kind) {
    case DestinationKind::Folder:
        return QStringLiteral("folder");
    case DestinationKind::FtpServer:
        return QStringLiteral("ftp");
    case DestinationKind::CdDvd:
        return QStringLiteral("cd");
    case DestinationKind::RemovableDisk:
        return QStringLiteral("removable");
    }
    // Reached only for a code outside the four cases.
    throw std::invalid_argument("Unknown destination kind " + std::to_string(toInt(kind)));
}

// Only names splitName accepts reach the folder, so a name with "/" or NUL never builds a path
// outside the catalog folder; anything else throws before the file system is touched.
QString cCatalog::checkedPath(const QString &catalogName)
{
    if (!splitName(catalogName))
        throw std::invalid_argument("Not a catalog name: " + catalogName.toStdString());
    return QDir(CatalogFolder()).filePath(catalogName);
}

// Dropping m_writer without commit discards its temporary file, so an unfinished catalog from an
// earlier CreateCatalog is abandoned; m_reader is closed too.
void cCatalog::reset()
{
    m_writer.reset();
    m_pendingHeader.reset();
    m_headerWritten = false;
    m_reader.reset();
    m_dataStart = 0;
    m_setIndex = 0;
    m_name.clear();
}

// ---------------------------------------------------------------- engine side

QString cCatalog::protectedFtpLocation(const cBackupJob &job)
{
    // The field order is that of the FTPLocation; FtpPasswordField must keep pointing at the
    // password here.
    QStringList stored = {job.FTPRemoteFileName(), job.FTPHost(),     job.FTPPortNum(),
                          job.FTPUserID(),         job.FTPPassword(), job.FTPFolder()};
    // What is checked is what is stored: the password in its protected form, which never
    // holds "|", whatever the clear password holds.
    stored[FtpPasswordField] =
        SecretBox(SecretBox::MissingKey::Refuse).protect(stored[FtpPasswordField]);
    for (const QString &field : std::as_const(stored)) {
        if (field.contains(QLatin1Char('|')))
            throw std::invalid_argument(
                "An FTP setting holds \"|\", which an FTP location cannot hold.");
    }
    // Joined only after the check, so splitting on "|" gives back exactly these six fields.
    return stored.join(QLatin1Char('|'));
}

// Non-FTP sets record the archive file name as the location; KindText throws for an unknown
// destination code.
cCatalog::Header cCatalog::headerOf(const cBackupJob &job, const QDateTime &started)
{
    Header header;
    header.jobName = job.JobName();
    header.methodWord = job.MethodWord();
    header.kind = KindText(job.DestinationKind());
    header.location = job.DestinationKind() == DestinationKind::FtpServer
                          ? protectedFtpLocation(job)
                          : job.ArchiveFileName();
    header.started = started;
    return header;
}

QString cCatalog::CatalogFileName(const QString &jobName, const QString &stamp,
                                  const QString &methodWord)
{
    return JobNameRules::fileName(jobName, QLatin1Char('.') + stamp + QLatin1Char('.') +
                                               methodWord + QLatin1Char('.') + Extension);
}

void cCatalog::CreateCatalog(const cBackupJob &job)
{
    reset();
    // The run's stamp, the same one its archive name carries; the current time when the run
    // has not set its date and time.
    QString stamp = job.TimeStamp();
    QDateTime started;
    // The header's started takes the stamp's digits back as local time, without the UTC label
    // stampMoment puts on them.
    if (const QDateTime moment = stampMoment(stamp); moment.isValid()) {
        started = QDateTime(moment.date(), moment.time());
    } else {
        started = QDateTime::currentDateTime();
        // The stamp is rebuilt from the current time, so the file name always carries a stamp that
        // stampMoment can read back for sorting.
        stamp = started.toString(cBackupJob::TimeStampFormat());
    }
    const QString name = CatalogFileName(job.JobName(), stamp, job.MethodWord());
    // Throws std::invalid_argument for a name splitName refuses, before any file is opened.
    const QString path = checkedPath(name);
    Header header = headerOf(job, started);

    // Members are set only after open and the 0600 mode succeed, so a failure leaves the object as
    // reset() left it.
    auto writer = std::make_unique<QSaveFile>(path);
    if (!writer->open(QIODevice::WriteOnly) ||
        !writer->setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        throw failure(
            QStringLiteral("Cannot create the catalog %1: %2").arg(path, writer->errorString()));
    m_writer = std::move(writer);
    m_name = name;
    // Held back, not written, so WriteCatalogHeader can still replace the location.
    m_pendingHeader = std::move(header);
    writeText(QString::fromLatin1(Magic));
}

// Each line goes out as UTF-8 with "\n" appended; a short write throws runtime_error.
void cCatalog::writeText(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    if (m_writer->write(bytes) != bytes.size())
        throw failure(
            QStringLiteral("Cannot write the catalog %1: %2").arg(m_name, m_writer->errorString()));
}

// Job name and location are escaped because they may hold the separator or a line break; method
// and kind are written as they are.
void cCatalog::writeHeader(const Header &header)
{
    const QString sep = FieldSeparator();
    writeText(QStringLiteral("job") + sep + CatalogField::escape(header.jobName));
    writeText(QStringLiteral("method") + sep + header.methodWord);
    writeText(QStringLiteral("kind") + sep + header.kind);
    writeText(QStringLiteral("location") + sep + CatalogField::escape(header.location));
    writeText(QStringLiteral("started") + sep + CatalogLine::formatDate(header.started));
    writeText(QString::fromLatin1(FilesMarker));
    // Keeps WriteLine, WriteLines and Close from writing the header a second time.
    m_headerWritten = true;
}

void cCatalog::WriteCatalogHeader(const cBackupJob &job, const QString &location)
{
    if (!m_writer)
        throw std::invalid_argument("WriteCatalogHeader needs CreateCatalog first.");
    if (m_headerWritten)
        throw std::invalid_argument("The catalog header is written already.");
    // m_pendingHeader is always set when m_writer is, and its started is reused so the header's
    // time matches the stamp in the file name.
    Header header = headerOf(job, m_pendingHeader->started);
    if (!location.isEmpty())
        header.location = location;
    writeHeader(header);
}

QString cCatalog::MakeLine(const QString &stamp, const QString &path, std::uint64_t size,
                           std::int32_t attributes, const QDateTime &fileDate)
{
    return CatalogLine::make(stamp, path, size, attributes, fileDate).toText();
}

QString cCatalog::MakeLine(const QString &stamp, const QByteArray &nativePath, std::uint64_t size,
                           std::int32_t attributes, const QDateTime &fileDate)
{
    return CatalogLine::make(stamp, nativePath, size, attributes, fileDate).toText();
}

void cCatalog::WriteLine(const QString &catalogLine)
{
    if (!m_writer)
        throw std::invalid_argument("WriteLine needs CreateCatalog first.");
    // Parsing first means a text that would break the line format never reaches the file.
    if (!CatalogLine::parse(catalogLine))
        throw std::invalid_argument("Not a catalog line (build it with cCatalog::MakeLine).");
    // The header goes in before the first line; a later WriteCatalogHeader then throws.
    if (!m_headerWritten)
        writeHeader(*m_pendingHeader);
    writeText(catalogLine);
}

void cCatalog::WriteLines(QIODevice &lines)
{
    if (!m_writer)
        throw std::invalid_argument("WriteLines needs CreateCatalog first.");
    if (!m_headerWritten)
        writeHeader(*m_pendingHeader);
    // Copies from the device's current position in chunks of at most 1 MiB until read returns 0.
    QByteArray block;
    for (;;) {
        block.resize(1 << 20);
        const qint64 got = lines.read(block.data(), block.size());
        // A read error throws; the lines written so far stay in the uncommitted file, which a
        // later Close would still commit.
        if (got < 0)
            throw failure(QStringLiteral("Cannot read the lines of the catalog %1: %2")
                              .arg(m_name, lines.errorString()));
        if (got == 0)
            return;
        if (m_writer->write(block.constData(), got) != got)
            throw failure(QStringLiteral("Cannot write the catalog %1: %2")
                              .arg(m_name, m_writer->errorString()));
    }
}

void cCatalog::Close()
{
    if (m_writer) {
        // A run without lines still gets a header, so an empty set lists and opens.
        if (!m_headerWritten)
            writeHeader(*m_pendingHeader);
        // The commit result and error text are taken before reset() destroys the writer; the
        // object is reset even when the commit fails.
        const bool committed = m_writer->commit();
        const QString why = m_writer->errorString();
        const QString name = m_name;
        reset();
        if (!committed)
            throw failure(QStringLiteral("Cannot save the catalog %1: %2").arg(name, why));
        return;
    }
    // On the reading side, or when nothing was open, this only closes the reader.
    reset();
}

// ---------------------------------------------------------------- listing and retention

std::optional<cCatalog::Header> cCatalog::readHeader(QFile &file)
{
    // The first line must equal the magic line exactly, its "\n" included.
    if (file.readLine() != Magic + '\n')
        return std::nullopt;
    Header header;
    // A header line without "\n" means a cut-off file; MaxHeaderLines bounds the loop on a file
    // that never reaches the marker.
    for (int i = 0; i < MaxHeaderLines && !file.atEnd(); ++i) {
        QByteArray line = file.readLine();
        if (!line.endsWith('\n'))
            return std::nullopt;
        line.chop(1);
        // Returning here leaves file.pos() at the first catalog line, which Open and Relocate use.
        if (line == FilesMarker)
            return header;
        const QString text = QString::fromUtf8(line);
        const qsizetype tab = text.indexOf(FieldSeparator());
        if (tab < 0)
            return std::nullopt;
        const QString key = text.left(tab);
        // A value that does not unescape makes the whole header unreadable; keys that never appear
        // leave their fields empty.
        const auto value = CatalogField::unescape(text.mid(tab + 1));
        if (!value)
            return std::nullopt;
        if (key == QLatin1String("job"))
            header.jobName = QString::fromUtf8(*value);
        else if (key == QLatin1String("method"))
            header.methodWord = QString::fromUtf8(*value);
        else if (key == QLatin1String("kind"))
            header.kind = QString::fromUtf8(*value);
        else if (key == QLatin1String("location"))
            header.location = QString::fromUtf8(*value);
        else if (key == QLatin1String("started"))
            header.started =
                CatalogLine::parseDate(QString::fromUtf8(*value)).value_or(QDateTime());
        // Other keys belong to later versions and are passed over.
    }
    // Reached at end of file or after MaxHeaderLines lines without the marker.
    return std::nullopt;
}

QStringList cCatalog::GetCatalogs(const QString &jobName) const
{
    if (!JobNameRules::isValid(jobName))
        return {};
    struct Found
    {
        QDateTime moment;
        QString name;
    };
    std::vector<Found> found;
    const QString prefix = jobName + QLatin1Char('.');
    // Hidden and system files are listed too; entryList's name order is what stable_sort keeps
    // among equal keys.
    const QStringList names =
        QDir(CatalogFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        // Job names hold no ".", so the prefix "<job>." never matches another job's catalog.
        if (!name.startsWith(prefix))
            continue;
        const auto parts = splitName(name);
        if (!parts || parts->jobName != jobName)
            continue;
        found.push_back({stampMoment(parts->stamp), name});
    }
    // Unreadable stamps sort first, then by moment, then by name; two runs with the same stamp,
    // FULL and INCR, give "...FULL.cat" before "...INCR.cat".
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        if (a.moment.isValid() != b.moment.isValid())
            return !a.moment.isValid();
        if (a.moment != b.moment)
            return a.moment < b.moment;
        return a.name < b.name;
    });
    QStringList result;
    for (const Found &f : found)
        result << f.name;
    return result;
}

QString cCatalog::GetLocation(const QString &catalogName, QString &kind) const
{
    QFile file(checkedPath(catalogName));
    if (!file.open(QIODevice::ReadOnly))
        throw failure(
            QStringLiteral("Cannot read the catalog %1: %2").arg(catalogName, file.errorString()));
    const auto header = readHeader(file);
    if (!header)
        throw failure(QStringLiteral("The catalog %1 is damaged.").arg(catalogName));
    kind = header->kind;
    // Only an FTP location is split and has its password revealed; any other kind is returned as
    // stored.
    if (header->kind != QLatin1String("ftp"))
        return header->location;
    QStringList fields = header->location.split(QLatin1Char('|'));
    // A password field that does not read as protected is left as it is; a reveal failure becomes
    // runtime_error with the catalog's name.
    if (fields.size() > FtpPasswordField && SecretBox::isProtected(fields[FtpPasswordField])) {
        try {
            fields[FtpPasswordField] =
                SecretBox(SecretBox::MissingKey::Refuse).reveal(fields[FtpPasswordField]);
        } catch (const std::exception &) {
            throw failure(
                QStringLiteral(
                    "The FTP password of the catalog %1 cannot be read with this user's key.")
                    .arg(catalogName));
        }
    }
    // The revealed password may hold "|", so the joined result may have more than six fields.
    return fields.join(QLatin1Char('|'));
}

bool cCatalog::Remove(const QString &catalogName)
{
    // A name that is no catalog name throws instead of answering false.
    return QFile::remove(checkedPath(catalogName));
}

void cCatalog::Relocate(const QString &catalogName, const QString &location)
{
    const QString path = checkedPath(catalogName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw failure(
            QStringLiteral("Cannot read the catalog %1: %2").arg(catalogName, file.errorString()));
    if (!readHeader(file))
        throw failure(QStringLiteral("The catalog %1 is damaged.").arg(catalogName));
    // The offset just past the "files" marker; everything before it is header, copied line by
    // line.
    const qint64 filesStart = file.pos();
    file.seek(0);
    const QByteArray locationKey = QByteArrayLiteral("location") + FieldSeparator().toUtf8();
    QSaveFile replacement(path);
    if (!replacement.open(QIODevice::WriteOnly) ||
        !replacement.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        throw failure(QStringLiteral("Cannot rewrite the catalog %1: %2")
                          .arg(catalogName, replacement.errorString()));
    while (file.pos() < filesStart) {
        QByteArray line = file.readLine();
        // Only the location line is rewritten; every other header line and all catalog lines are
        // copied byte for byte.
        if (line.startsWith(locationKey))
            line = locationKey + CatalogField::escape(location).toUtf8() + '\n';
        replacement.write(line);
    }
    while (!file.atEnd())
        replacement.write(file.read(1 << 20));
    // Until commit succeeds the old file stays in place; a read error or failed commit leaves it
    // untouched.
    if (file.error() != QFileDevice::NoError || !replacement.commit())
        throw failure(QStringLiteral("Cannot rewrite the catalog %1: %2")
                          .arg(catalogName, replacement.errorString()));
}

// ---------------------------------------------------------------- restore side

bool cCatalog::Open(const QString &catalogName, int setIndex)
{
    // Reset first, so a failed Open leaves no catalog open and a later Select throws.
    reset();
    // Unlike checkedPath, a bad name answers false here instead of throwing.
    if (!splitName(catalogName))
        return false;
    auto file = std::make_unique<QFile>(QDir(CatalogFolder()).filePath(catalogName));
    if (!file->open(QIODevice::ReadOnly) || !readHeader(*file))
        return false;
    // Where the catalog lines start; each Select seeks back here.
    m_dataStart = file->pos();
    m_reader = std::move(file);
    m_name = catalogName;
    m_setIndex = setIndex;
    return true;
}

void cCatalog::Select(std::unique_ptr<cCatalogEntries> &entries, const QString &includeFilter,
                      const QString &excludeFilter)
{
    // Only an empty pointer gets a new list; an existing list is appended to.
    if (!entries)
        entries = std::make_unique<cCatalogEntries>();
    Select(*entries, includeFilter, excludeFilter);
}

void cCatalog::Select(cCatalogEntries &entries, const QString &includeFilter,
                      const QString &excludeFilter)
{
    if (!m_reader)
        throw std::invalid_argument("Select needs an open catalog.");
    // Each call rereads from the first catalog line, so Select may run several times, with
    // different filters, on one open catalog.
    if (!m_reader->seek(m_dataStart))
        throw failure(QStringLiteral("Cannot read the catalog %1.").arg(m_name));
    const CatalogFilter filter(includeFilter, excludeFilter);
    // Collected first, so a damaged catalog adds nothing rather than part of a set.
    std::vector<cCatalogEntry> selected;
    // lineNumber counts from the first catalog line after the header, not from the top of the
    // file.
    for (qint64 lineNumber = 1; !m_reader->atEnd(); ++lineNumber) {
        QByteArray raw = m_reader->readLine();
        // The last line may lack "\n"; an empty trailing line still fails to parse and reports the
        // catalog as damaged.
        if (raw.endsWith('\n'))
            raw.chop(1);
        const auto line = CatalogLine::parse(QString::fromUtf8(raw));
        if (!line)
            throw failure(QStringLiteral("The catalog %1 is damaged at file line %2.")
                              .arg(m_name)
                              .arg(lineNumber));
        // The filter sees the decoded path, while the entry keeps the recorded bytes; stamp and
        // attributes are not kept.
        if (filter.selects(line->path()))
            selected.emplace_back(line->nativePath, line->size, line->fileDate, m_setIndex);
    }
    for (cCatalogEntry &entry : selected)
        entries.Add(std::move(entry));
}

} // namespace quorin
