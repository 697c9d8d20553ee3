/*
 * Maps a cJobSchedule and its cBackupJob to database columns and back. fields() builds, once, a
 * table in which each Field names a column and a Writer value, and holds a lambda that turns the
 * schedule into a stored Value and a lambda, or nullptr, that sets it from a RowReader;
 * columnList() lists the same columns in the same order. RowReader checks each stored value,
 * records a sentence in problems and keeps the schedule's current value when the value does not
 * fit. Password columns go through PasswordCodec, which opens its SecretBox on first use and makes
 * a new key only when no protected password is stored.
 */
#include "job/JobStoreFields.h"

#include "job/JobStoreError.h"

#include <QDateTime>

namespace quorin::JobStoreFields {

// ---------------------------------------------------------------- passwords

SecretBox &PasswordCodec::box()
{
    // The box is made on first use and refuses a missing key file, so reading never creates a key;
    // only protect() below may replace it with one that does.
    if (!m_box)
        m_box.emplace(SecretBox::MissingKey::Refuse);
    return *m_box;
}

// A password marked unreadable yields KeepStored instead of a new value, and an empty one is
// stored as empty text without touching the key file.
Value PasswordCodec::protect(const QString &clear, bool unreadable)
{
    if (unreadable)
        return KeepStored{};
    if (clear.isEmpty())
        return QString();
    // The outer handlers let store errors, including the KeyFileMissing raised below, pass
    // unchanged and wrap any other std::exception in JobStoreError, so callers catch one type.
    try {
        try {
            return box().protect(clear);
        } catch (const KeyFileError &error) {
            // Only a missing key file is handled here; any other key file problem goes on to the
            // outer handlers.
            if (error.problem() != KeyFileError::Problem::Missing)
                throw;
            // A new key makes every password protected with the lost one unreadable for good.
            if (protectedPasswordsStored(m_db))
                throw KeyFileMissing(
                    QStringLiteral("The key file %1 that protects the stored passwords is missing. "
                                   "Bring it back to read them again; nothing was saved.")
                        .arg(SecretBox::DefaultKeyFile())
                        .toStdString());
            // No protected password is stored, so nothing is lost by replacing the box with one
            // that creates the key file and protecting again.
            m_box.emplace(SecretBox::MissingKey::Create);
            return m_box->protect(clear);
        }
    } catch (const JobStoreError &) {
        throw;
    } catch (const std::exception &error) {
        throw JobStoreError(std::string("A password cannot be stored: ") + error.what());
    }
}

// Returns the clear text and an optional problem instead of throwing: an empty text gives an empty
// result with no problem, while a given-up marker, a key file error or a text that does not
// decrypt each give an empty clear text with a sentence.
PasswordCodec::Revealed PasswordCodec::reveal(const QString &stored)
{
    if (stored.isEmpty())
        return {};
    if (stored.startsWith(GivenUpPassword))
        return {QString(), QStringLiteral("The stored password was given up.")};
    try {
        return {box().reveal(stored), std::nullopt};
    } catch (const KeyFileError &error) {
        return {QString(), QString::fromStdString(error.what())};
    } catch (const std::exception &) {
        return {QString(),
                QStringLiteral("The stored password does not fit this user's key file %1.")
                    .arg(SecretBox::DefaultKeyFile())};
    }
}

// A stored password is readable when reveal() reports no problem, which includes the empty one.
bool PasswordCodec::readable(const QString &stored)
{
    return !reveal(stored).problem;
}

// Scans every job row and stops at the first protected password in either column; an empty table
// gives false.
bool protectedPasswordsStored(sqlite3 *db)
{
    SqlStatement query(db, "SELECT password, ftp_password FROM jobs");
    while (query.step()) {
        if (SecretBox::isProtected(query.text(0)) || SecretBox::isProtected(query.text(1)))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- reading a row

namespace {

// Joins the codes of ValidCodes<Enum>::values, as numbers, with ", " for the allowed part of a
// range message.
template <typename Enum> QString allowedCodes()
{
    QStringList codes;
    for (const Enum code : ValidCodes<Enum>::values)
        codes << QString::number(toInt(code));
    return codes.join(QStringLiteral(", "));
}

} // namespace

// Records one sentence per bad value and leaves the caller to return its fallback; keep_versions
// stored as 9, for example, gives "The stored value keep_versions = 9 is out of range (allowed: 1
// to 7)."
void RowReader::outOfRange(const QString &allowed)
{
    const QString stored = m_row.isNull(m_column) ? QStringLiteral("NULL") : m_row.text(m_column);
    problems << QStringLiteral("The stored value %1 = %2 is out of range (allowed: %3).")
                    .arg(QString::fromLatin1(m_name), stored, allowed);
}

// Both steps must succeed: when exactInteger() gives no number or fromCode() finds no such code,
// the problem is recorded and initial, which callers pass as the current value, is returned.
template <typename Enum> Enum RowReader::code(Enum initial)
{
    if (const auto number = m_row.exactInteger(m_column)) {
        if (const auto value = fromCode<Enum>(*number))
            return *value;
    }
    outOfRange(allowedCodes<Enum>());
    return initial;
}

// The bounds are inclusive; with 1 to 31, a stored 0 or 32 is recorded as out of range and initial
// is returned.
std::uint8_t RowReader::number(int low, int high, std::uint8_t initial)
{
    const auto number = m_row.exactInteger(m_column);
    if (number && *number >= low && *number <= high)
        return static_cast<std::uint8_t>(*number);
    outOfRange(QStringLiteral("%1 to %2").arg(low).arg(high));
    return initial;
}

// Accepts even values from 0 to 254, so bit 0 is always clear: 254 passes, while 255 or 3 is
// recorded and initial is kept.
std::uint8_t RowReader::dayMask(std::uint8_t initial)
{
    const auto number = m_row.exactInteger(m_column);
    if (number && *number >= 0 && *number <= 254 && *number % 2 == 0)
        return static_cast<std::uint8_t>(*number);
    outOfRange(QStringLiteral("an even number from 0 to 254"));
    return initial;
}

// Only the texts "0" and "1" pass, and a NULL is refused whatever text() gives for it.
QString RowReader::flagText(const QString &initial)
{
    const QString value = text();
    if (!m_row.isNull(m_column) && (value == QLatin1String("0") || value == QLatin1String("1")))
        return value;
    outOfRange(QStringLiteral("\"0\", \"1\""));
    return initial;
}

// NULL gives an invalid QDateTime; any other value is read as milliseconds since the epoch, with
// no range check and no recorded problem.
QDateTime RowReader::moment() const
{
    if (m_row.isNull(m_column))
        return {};
    return QDateTime::fromMSecsSinceEpoch(m_row.integer(m_column));
}

// Accepts both forms dateValue() writes: an integer is taken as milliseconds since the epoch and
// cut to its date, text is parsed as an ISO date, and NULL gives an invalid date.
QDate storedDate(const SqlStatement &row, int column)
{
    if (row.isInteger(column))
        return QDateTime::fromMSecsSinceEpoch(row.integer(column)).date();
    if (row.isNull(column))
        return {};
    return QDate::fromString(row.text(column), Qt::ISODate);
}

// A NULL stays a quiet invalid date; only a non-NULL value that yields no valid date is recorded.
QDate RowReader::date()
{
    const QDate value = storedDate(m_row, m_column);
    if (!value.isValid() && !m_row.isNull(m_column))
        outOfRange(QStringLiteral("a date written yyyy-MM-dd"));
    return value;
}

// The column name goes into unreadablePasswords each time, while each distinct problem sentence is
// kept only once; the clear text is empty when there is a problem.
QString RowReader::password()
{
    const auto revealed = m_codec.reveal(text());
    if (revealed.problem) {
        unreadablePasswords << QString::fromLatin1(m_name);
        if (!passwordProblems.contains(*revealed.problem))
            passwordProblems << *revealed.problem;
    }
    return revealed.clear;
}

// Runs after the single-column checks: a folder destination cannot use the AvailableSpace split,
// so that pair is recorded and the split falls back to None.
void checkAcrossFields(cJobSchedule &entry, QStringList &problems)
{
    cBackupJob &job = entry.Job();
    if (job.DestinationKind() == DestinationKind::Folder &&
        job.SplitCode() == SplitCode::AvailableSpace) {
        problems
            << QStringLiteral(
                   "The stored value split_code = %1 does not fit a folder job (allowed: 0 to 11).")
                   .arg(toInt(SplitCode::AvailableSpace));
        job.setSplitCode(SplitCode::None);
    }
}

// ---------------------------------------------------------------- the columns

namespace {

// An invalid moment is stored as NULL, else as milliseconds since the epoch, the form moment()
// reads.
Value dateValue(const QDateTime &when)
{
    if (!when.isValid())
        return std::monostate{};
    return std::int64_t(when.toMSecsSinceEpoch());
}

// An invalid date is stored as NULL, else as yyyy-MM-dd text, which storedDate() parses.
Value dateValue(const QDate &date)
{
    if (!date.isValid())
        return std::monostate{};
    return date.toString(Qt::ISODate);
}

// Widens any integer or byte to the 64-bit integer alternative of Value.
Value number(auto value)
{
    return std::int64_t(value);
}

} // namespace

// ENTRY and JOB make writers that return a getter of the schedule or of its job as the Value,
// ignoring the codec.
#define ENTRY(getter)                                                                              \
    [](const cJobSchedule &s, PasswordCodec &) -> Value {                                          \
        return s.getter();                                                                         \
    }
#define JOB(getter)                                                                                \
    [](const cJobSchedule &s, PasswordCodec &) -> Value {                                          \
        return s.Job().getter();                                                                   \
    }
// JOB_NUMBER stores an enum as its toInt() code, and JOB_BYTE widens a byte; both go through
// number().
#define JOB_NUMBER(getter)                                                                         \
    [](const cJobSchedule &s, PasswordCodec &) -> Value {                                          \
        return number(toInt(s.Job().getter()));                                                    \
    }
#define JOB_BYTE(getter)                                                                           \
    [](const cJobSchedule &s, PasswordCodec &) -> Value {                                          \
        return number(s.Job().getter());                                                           \
    }

// A job text stored as it is.
#define JOB_TEXT(col, getter, setter)                                                              \
    Field                                                                                          \
    {                                                                                              \
        col, Writer::Editor, JOB(getter), [](cJobSchedule &s, RowReader &r) {                      \
            s.Job().setter(r.text());                                                              \
        }                                                                                          \
    }
// A job code: one of the codes of its kind.
#define JOB_CODE(col, getter, setter)                                                              \
    Field                                                                                          \
    {                                                                                              \
        col, Writer::Editor, JOB_NUMBER(getter), [](cJobSchedule &s, RowReader &r) {               \
            s.Job().setter(r.code(s.Job().getter()));                                              \
        }                                                                                          \
    }
// A job byte within a range.
#define JOB_RANGE(col, getter, setter, low, high)                                                  \
    Field                                                                                          \
    {                                                                                              \
        col, Writer::Editor, JOB_BYTE(getter), [](cJobSchedule &s, RowReader &r) {                 \
            s.Job().setter(r.number(low, high, s.Job().getter()));                                 \
        }                                                                                          \
    }
// A job flag byte: 0 off, 1 on.
#define JOB_FLAG(col, getter, setter) JOB_RANGE(col, getter, setter, 0, 1)
// A job flag text: "0" off, "1" on.
#define JOB_FLAG_TEXT(col, getter, setter)                                                         \
    Field                                                                                          \
    {                                                                                              \
        col, Writer::Editor, JOB(getter), [](cJobSchedule &s, RowReader &r) {                      \
            s.Job().setter(r.flagText(s.Job().getter()));                                          \
        }                                                                                          \
    }

// Built once on first call and kept from then on. Each reader passes the current value as its
// fallback, so a bad stored value leaves that value unchanged; weekly_days and disabled have no
// reader, so they are written but never set from a row here. The order of this list is the column
// order columnList() gives.
const std::vector<Field> &fields()
{
    static const std::vector<Field> list = {
        // schedule
        {"schedule_kind", Writer::Editor,
         [](const cJobSchedule &s, PasswordCodec &) -> Value {
             // Stored as its integer code and read back through code(), which keeps the current
             // kind when the stored one is not valid.
             return number(toInt(s.ScheduleKind()));
         },
         [](cJobSchedule &s, RowReader &r) {
             s.setScheduleKind(r.code(s.ScheduleKind()));
         }},
        {"date_run_at_once", Writer::Editor,
         [](const cJobSchedule &s, PasswordCodec &) { return dateValue(s.DateRunAtOnce()); },
         [](cJobSchedule &s, RowReader &r) {
             // Read with date(), which takes either an integer or ISO text.
             s.setDateRunAtOnce(r.date());
         }},
        {"start_time", Writer::Editor, ENTRY(StartTime),
         [](cJobSchedule &s, RowReader &r) {
             s.setStartTime(r.text());
         }},
        {"weekly_days", Writer::Editor,
         [](const cJobSchedule &s, PasswordCodec &) -> Value { return number(s.WeeklyDays()); },
         nullptr},
        {"day_of_month", Writer::Editor,
         [](const cJobSchedule &s, PasswordCodec &) -> Value { return number(s.DayOfMonth()); },
         [](cJobSchedule &s, RowReader &r) {
             s.setDayOfMonth(r.number(1, 31, s.DayOfMonth()));
         }},
        {"edited", Writer::Editor,
         [](const cJobSchedule &s, PasswordCodec &) -> Value { return number(s.Edited()); },
         [](cJobSchedule &s, RowReader &r) {
             // edited takes any byte value; the range only refuses NULL, text and numbers outside
             // 0 to 255.
             s.setEdited(r.number(0, 255, s.Edited()));
         }},
        {"disabled", Writer::Library,
         [](const cJobSchedule &s, PasswordCodec &) -> Value { return number(s.Disabled()); },
         nullptr},
        {"last_run_date", Writer::Run,
         [](const cJobSchedule &s, PasswordCodec &) { return dateValue(s.LastRunDate()); },
         [](cJobSchedule &s, RowReader &r) {
             // Read as milliseconds with moment(), which records no problem for any value.
             s.setLastRunDate(r.moment());
         }},
        // Any other status shows no result: no value is out of range.
        {"last_run_status", Writer::Run,
         [](const cJobSchedule &s, PasswordCodec &) -> Value {
             return number(toInt(s.LastRunStatus()));
         },
         [](cJobSchedule &s, RowReader &r) {
             // Only the exact texts "1" and "-1" map to a status; any other stored value becomes
             // LastRunStatus::None without a recorded problem.
             const bool known = r.text() == QLatin1String("1") || r.text() == QLatin1String("-1");
             s.setLastRunStatus(known ? static_cast<LastRunStatus>(r.text().toInt())
                                      : LastRunStatus::None);
         }},
        {"last_run_message", Writer::Run, ENTRY(LastRunMessage),
         [](cJobSchedule &s, RowReader &r) {
             s.setLastRunMessage(r.text());
         }},
        {"last_run_reason", Writer::Run, ENTRY(LastRunReason),
         [](cJobSchedule &s, RowReader &r) {
             s.setLastRunReason(r.text());
         }},
        // job
        JOB_TEXT("job_description", JobDescription, setJobDescription),
        JOB_CODE("destination_kind", DestinationKind, setDestinationKind),
        JOB_CODE("method", Method, setMethod),
        JOB_FLAG("verify_backup", VerifyBackup, setVerifyBackup),
        JOB_FLAG("self_restore", SelfRestore, setSelfRestore),
        JOB_CODE("compression_level", CompressionLevel, setCompressionLevel),
        JOB_CODE("split_code", SplitCode, setSplitCode),
        JOB_TEXT("split_other_size", SplitOtherSize, setSplitOtherSize),
        JOB_CODE("split_other_metric", SplitOtherMetric, setSplitOtherMetric),
        JOB_CODE("time_stamp_mode", TimeStampMode, setTimeStampMode),
        JOB_RANGE("keep_versions", KeepVersions, setKeepVersions, 1, 7),
        JOB_RANGE("keep_days", KeepDays, setKeepDays, 1, 7),
        JOB_TEXT("ftp_host", FTPHost, setFTPHost),
        JOB_TEXT("ftp_port_num", FTPPortNum, setFTPPortNum),
        JOB_TEXT("ftp_user_id", FTPUserID, setFTPUserID),
        {"ftp_password", Writer::Editor,
         [](const cJobSchedule &s, PasswordCodec &codec) {
             // The unreadable flag makes protect() return KeepStored, so an unreadable password
             // yields KeepStored rather than a protected form of the empty clear text reveal()
             // left.
             return codec.protect(s.Job().FTPPassword(), s.Job().FTPPasswordUnreadable());
         },
         [](cJobSchedule &s, RowReader &r) {
             // r.password() also records this column when the stored text cannot be revealed.
             s.Job().setFTPPassword(r.password());
         }},
        JOB_TEXT("ftp_folder", FTPFolder, setFTPFolder),
        JOB_FLAG("rpt_list_backup", RptListBackup, setRptListBackup),
        JOB_FLAG("rpt_list_not_backup", RptListNotBackup, setRptListNotBackup),
        JOB_FLAG("rpt_error", RptError, setRptError),
        JOB_FLAG("rpt_warning", RptWarning, setRptWarning),
        JOB_FLAG("rpt_summary", RptSummary, setRptSummary),
        // Not 0: read through a shadow copy.
        JOB_RANGE("shadow_copy", ShadowCopy, setShadowCopy, 0, 255),
        {"backup_date", Writer::Run, JOB(BackupDate),
         [](cJobSchedule &s, RowReader &r) {
             s.Job().setBackupDate(r.text());
         }},
        {"backup_time", Writer::Run, JOB(BackupTime),
         [](cJobSchedule &s, RowReader &r) {
             s.Job().setBackupTime(r.text());
         }},
        JOB_CODE("encryption_method", EncryptionMethod, setEncryptionMethod),
        {"password", Writer::Editor,
         [](const cJobSchedule &s, PasswordCodec &codec) {
             // Handled like ftp_password, using the job's main password and its own unreadable
             // flag.
             return codec.protect(s.Job().Password(), s.Job().PasswordUnreadable());
         },
         [](cJobSchedule &s, RowReader &r) {
             s.Job().setPassword(r.password());
         }},
        JOB_TEXT("cd_burner_drive", CDBurnerDrive, setCDBurnerDrive),
        JOB_FLAG_TEXT("use_packet_writing_software", UsePacketWritingSoftware,
                      setUsePacketWritingSoftware),
        JOB_FLAG_TEXT("test_before_writing_cd", TestBeforeWritingCD, setTestBeforeWritingCD),
        JOB_FLAG_TEXT("erase_cd", EraseCD, setEraseCD),
        JOB_FLAG_TEXT("use_burn", UseBURN, setUseBURN),
        JOB_FLAG_TEXT("multiple_sessions", MultipleSessions, setMultipleSessions),
        JOB_FLAG_TEXT("finalize_cd", FinalizeCD, setFinalizeCD),
        JOB_TEXT("destination_path", DestinationPath, setDestinationPath),
    };
    return list;
}

#undef ENTRY
#undef JOB
#undef JOB_NUMBER
#undef JOB_BYTE
#undef JOB_TEXT
#undef JOB_CODE
#undef JOB_RANGE
#undef JOB_FLAG
#undef JOB_FLAG_TEXT

// Joins the column names in table order, starting "schedule_kind, date_run_at_once, start_time".
QString columnList()
{
    QStringList names;
    for (const Field &f : fields())
        names << QString::fromLatin1(f.column);
    return names.join(QStringLiteral(", "));
}

} // namespace quorin::JobStoreFields
