#pragma once
// One file of the chosen backup sets: where it was, how big, when it last changed, and the
// number (from 1) of the set it belongs to in the restore's list of sets.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace quorin {

class cCatalogEntry
{
public:
    cCatalogEntry(QByteArray nativePath, std::uint64_t size, QDateTime lastModified, int setIndex);

    // The absolute original path, as NativeName holds it (NativeName::decode of NativePath()).
    QString Path() const;
    // The path's bytes exactly as the catalog recorded them; use these to reach the file when
    // its name is not valid UTF-8.
    const QByteArray &NativePath() const { return m_nativePath; }
    // Size in bytes as a double (exact up to 2^53) and as the exact whole number.
    double Size() const { return static_cast<double>(m_size); }
    std::uint64_t SizeBytes() const { return m_size; }
    // In local time; converted when asked, so that a list of many entries costs no look-up of
    // the zone each.
    QDateTime LastModified() const;
    int SetIndex() const { return m_setIndex; }

private:
    QByteArray m_nativePath;
    std::uint64_t m_size;
    std::int64_t m_lastModifiedMs = 0; // since the epoch
    bool m_hasLastModified = false;
    int m_setIndex;
};

} // namespace quorin
