#pragma once
// The catalogs of backup sets: one catalog file per run of a job, in the data folder's
// "catalog" folder, named "<JobName>.<stamp>.<COPY|FULL|DIFF|INCR>.cat", the stamp being the
// run's date and time in the job's TimeStampFormat.
//
// Engine side, per run: CreateCatalog, WriteCatalogHeader, one WriteLine per archived file,
// Close. The catalog is written to a temporary file that Close renames into place, so a run
// that never reaches Close (a crash, a kill) leaves no half catalog that would list as a set.
//
// A catalog records the set's kind ("folder", "ftp", "cd", "removable") and location: the
// archive file's path, or for an FTP set the FTPLocation "file|host|port|user|password|folder"
// whose password field is stored protected (SecretBox); GetLocation hands it back in clear.
// No other field holds "|", but the clear password may: the password is everything between
// the fourth "|" and the last one.
//
// Restore side: Open a catalog with the number of its set, Select its entries (through the
// include and exclude filters, see CatalogFilter) into a cCatalogEntries, Close.
//
// Catalogs are private to the user (mode 0600).
//
// Failures throw (std::invalid_argument for a name that is no catalog name or a call out of
// order, std::runtime_error for files that cannot be read or written); Open answers false.

#include "catalog/CatalogLine.h"
#include "catalog/cCatalogEntries.h"

#include "core/ValueCodes.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace quorin {

class cBackupJob;

class cCatalog
{
public:
    static inline const QString Extension = QStringLiteral("cat");

    cCatalog();
    ~cCatalog();
    cCatalog(const cCatalog &) = delete;
    cCatalog &operator=(const cCatalog &) = delete;

    // ---- engine side, per run ----
    // Starts the run's catalog; the name comes from the job's name, TimeStamp() (the current
    // time when the run's BackupDate/BackupTime are not set) and method.
    void CreateCatalog(const cBackupJob &job);
    // Records the job, method, kind and location of the set. Close writes it when the run
    // never called it. location, when given, is where the set lies for now (a folder set
    // that has not taken its archive's name yet, see Relocate).
    void WriteCatalogHeader(const cBackupJob &job, const QString &location = {});
    // The text between the fields of a catalog line.
    static QString FieldSeparator();
    // One catalog line from its five fields, escaped so that every path reads back exactly.
    static QString MakeLine(const QString &stamp, const QString &path, std::uint64_t size,
                            std::int32_t attributes, const QDateTime &fileDate);
    static QString MakeLine(const QString &stamp, const QByteArray &nativePath, std::uint64_t size,
                            std::int32_t attributes, const QDateTime &fileDate);
    // Appends one line made by MakeLine; a text that is not such a line is refused.
    void WriteLine(const QString &catalogLine);
    // Appends what is left in `lines`: lines made by MakeLine, each in UTF-8 and ended by
    // "\n", copied as they are (the run's own spool, not checked again line by line).
    void WriteLines(QIODevice &lines);
    // Ends writing (the catalog becomes visible) or reading.
    void Close();

    // The name of the catalog being written or open.
    const QString &CatalogName() const { return m_name; }

    // ---- listing and retention ----
    static QString CatalogFolder();
    // The name of the catalog of the job's run at `stamp` with the method word `methodWord`.
    // Throws std::invalid_argument for an unsafe job name.
    static QString CatalogFileName(const QString &jobName, const QString &stamp,
                                   const QString &methodWord);
    // The job's catalog names, oldest run first. Names of other jobs never appear, also when
    // their name begins with this one ("Docs 2" for "Docs").
    QStringList GetCatalogs(const QString &jobName) const;
    // The set's archive location; kind receives "folder", "ftp", "cd" or "removable".
    QString GetLocation(const QString &catalogName, QString &kind) const;
    // Forgets a set. False when there was no such catalog.
    bool Remove(const QString &catalogName);
    // Points a saved catalog at the set's new location (same kind); the catalog is replaced
    // whole, so it points either at the old or at the new location. Throws when it cannot.
    static void Relocate(const QString &catalogName, const QString &location);

    // ---- restore side ----
    // False when the catalog does not exist or is not a readable catalog.
    bool Open(const QString &catalogName, int setIndex);
    // Appends the open catalog's entries that pass the filters, each stamped with the set
    // index given to Open. The first form creates the list when entries is empty.
    void Select(std::unique_ptr<cCatalogEntries> &entries, const QString &includeFilter,
                const QString &excludeFilter);
    void Select(cCatalogEntries &entries, const QString &includeFilter,
                const QString &excludeFilter);

    // "folder", "ftp", "cd", "removable" for the kinds 1..4; throws for any other code.
    static QString KindText(DestinationKind kind);

private:
    struct Header
    {
        QString jobName;
        QString methodWord;
        QString kind;
        QString location; // the FTPLocation keeps its password protected here
        QDateTime started;
    };

    static Header headerOf(const cBackupJob &job, const QDateTime &started);
    static QString protectedFtpLocation(const cBackupJob &job);
    static QString checkedPath(const QString &catalogName);
    static std::optional<Header> readHeader(QFile &file);
    void writeHeader(const Header &header);
    void writeText(const QString &line);
    void reset();

    QString m_name;
    std::unique_ptr<QSaveFile> m_writer;
    std::optional<Header> m_pendingHeader;
    bool m_headerWritten = false;

    std::unique_ptr<QFile> m_reader;
    qint64 m_dataStart = 0;
    int m_setIndex = 0;
};

} // namespace quorin
