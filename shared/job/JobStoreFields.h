#pragma once
// The columns of the job store's table "jobs", how each is written from a schedule entry and
// read back into one (range-checked), and the passwords' way in and out. Internal to qorJob.

#include "job/SqlStatement.h"
#include "job/cJobSchedule.h"

#include "core/SecretBox.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace quorin::JobStoreFields {

// A password the store could not read and the caller did not replace: the stored text stays.
struct KeepStored
{
    bool operator==(const KeepStored &) const = default;
};

using Value = std::variant<std::monostate, std::int64_t, QString, KeepStored>;

// Which save writes a column.
enum class Writer {
    Editor,  // the editor's and the wizard's save
    Run,     // the engine's save at the end of a run
    Library, // only the enable/disable operations (and the first save of a new job)
};

// Stored in place of a password given up with cJobStore::ForgetUnreadablePasswords.
inline const QString GivenUpPassword = QStringLiteral("qlost:");

// Passwords go through this on their way in and out; the key file is read on first need.
class PasswordCodec
{
public:
    explicit PasswordCodec(sqlite3 *db) : m_db(db) {}

    // The text to store for a password. A new key file is made only while no protected
    // password is stored. Throws KeyFileMissing or JobStoreError.
    Value protect(const QString &clear, bool unreadable);

    struct Revealed
    {
        QString clear;
        std::optional<QString> problem; // why the stored text cannot be read
    };
    Revealed reveal(const QString &stored);

    // Whether a stored text can be read with this user's key (empty counts as readable).
    bool readable(const QString &stored);

private:
    SecretBox &box();
    sqlite3 *m_db;
    std::optional<SecretBox> m_box;
};

// Whether any job holds a protected password.
bool protectedPasswordsStored(sqlite3 *db);

// Reads the columns of one row, range-checking each value; a value out of range leaves the
// field's initial value and adds a sentence to problems.
class RowReader
{
public:
    RowReader(const SqlStatement &row, PasswordCodec &codec) : m_row(row), m_codec(codec) {}

    void moveTo(int column, const char *name)
    {
        m_column = column;
        m_name = name;
    }

    QString text() const { return m_row.text(m_column); }
    template <typename Enum> Enum code(Enum initial);
    std::uint8_t number(int low, int high, std::uint8_t initial);
    // The weekday mask: the bits of Sunday (2) to Saturday (128); bit 1 is never set.
    std::uint8_t dayMask(std::uint8_t initial);
    // "0" or "1".
    QString flagText(const QString &initial);
    QDateTime moment() const;
    QDate date();
    // The clear password; empty when the stored text cannot be read, which is noted below.
    QString password();

    QStringList problems;
    QStringList unreadablePasswords; // the columns
    QStringList passwordProblems;    // why, each reason once

private:
    void outOfRange(const QString &allowed);

    const SqlStatement &m_row;
    PasswordCodec &m_codec;
    int m_column = 0;
    const char *m_name = "";
};

struct Field
{
    const char *column;
    Writer writer;
    std::function<Value(const cJobSchedule &, PasswordCodec &)> get;
    // Not set for the two fields only the store may set (disabled, weekly_days): load() sets them.
    std::function<void(cJobSchedule &, RowReader &)> set;
};

// Values in range that no job of its kind may hold, because they would change what a run does
// without a word: a folder job with split code 20 (spanning, which only discs and removable
// disks do) would silently not split. The field takes its initial value, the problem is noted.
void checkAcrossFields(cJobSchedule &entry, QStringList &problems);

// The columns of table "jobs" after "name", in order. One list drives the schema, the saves
// and the load, so a field cannot be stored without being read back.
const std::vector<Field> &fields();
QString columnList();

// The calendar date stored for a run-once date: "yyyy-MM-dd", or, as schema 1 wrote it, the
// moment in milliseconds since the epoch taken in local time. An invalid date for NULL and for
// a value that is neither.
QDate storedDate(const SqlStatement &row, int column);

} // namespace quorin::JobStoreFields
