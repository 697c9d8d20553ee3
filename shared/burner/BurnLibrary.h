#pragma once
// The disc libraries' process-wide start and shutdown. Every real burner holds a share;
// the libraries are shut down when the last share goes.
//
// Throws: nothing; a failed start is a null share and its reason.

#include <QList>
#include <QString>

#include <memory>
#include <mutex>

namespace quorin {

class BurnLibrary
{
public:
    // The running libraries, started on first use. Null (with the reason in startError())
    // when they cannot start.
    static std::shared_ptr<BurnLibrary> shared();
    static QString startError();

    ~BurnLibrary();
    BurnLibrary(const BurnLibrary &) = delete;
    BurnLibrary &operator=(const BurnLibrary &) = delete;

    // Reads every message the libraries queued. Errors (and worse) are kept for
    // takeMessages(); returns the codes of all messages read, whatever their severity.
    QList<int> collect();
    // The errors kept since the last call, one per line. codes, when given, receives the
    // codes of every message read meanwhile.
    QString takeMessages(QList<int> *codes = nullptr);

    // How many write threads have reported their end so far. libburn's drive reads idle a
    // little before its write thread lets go of the drive; the thread's last message marks
    // that moment.
    int writeThreadsEnded() const;

private:
    BurnLibrary() = default;

    mutable std::mutex m_mutex;
    QStringList m_errors;
    QList<int> m_codes;
    int m_writeThreadsEnded = 0;
};

} // namespace quorin
