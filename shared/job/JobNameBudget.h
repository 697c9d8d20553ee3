#pragma once
// How long a new job name may be in bytes. Every file the suite makes from a job's name (its
// reports, catalogs, archives, their split parts and the hidden files the writer and the
// placement of a new set use) is the name followed by a suffix; the longest suffix below keeps
// every one of those names within the file system's 255 bytes (engine/tests/JobFileNamesTest.cpp
// makes each name with the code that makes it and checks it).
//
// The limit is checked where a name is given (the wizard, Copy, Rename); stored jobs with
// longer names keep working as before.

#include <QString>

#include <optional>

namespace quorin::JobNameBudget {

// The longest suffix a file name made from a job name carries: the writer's hidden part file of
// a new time-stamped set staged beside the last one,
//   "." <name> "." <stamp> "." <WORD> ".new-" <pid> ".zip" ".part" <part> "-" <pid> ".tmp".
inline constexpr int StampBytes = 14;      // cBackupJob::TimeStampFormat()
inline constexpr int MethodWordBytes = 4;  // the longest cBackupJob::MethodWord()
inline constexpr int ProcessIdBytes = 7;   // pid_max is at most 4194304
inline constexpr int PartNumberBytes = 10; // a part's number, up to 2^32
inline constexpr int ExtensionBytes = 3;   // "zip", "run", "cat", "txt"
inline constexpr int LongestSuffixBytes = 1 + 1 + StampBytes + 1 + MethodWordBytes + 5 +
                                          ProcessIdBytes + 1 + ExtensionBytes + 5 +
                                          PartNumberBytes + 1 + ProcessIdBytes + 4;
inline constexpr int FileNameBytes = 255;
// The most bytes (UTF-8) a new job name may take.
inline constexpr int MaxNameBytes = FileNameBytes - LongestSuffixBytes;

// std::nullopt when the name's UTF-8 form fits, else the sentence that says the limit.
std::optional<QString> problem(const QString &name);

} // namespace quorin::JobNameBudget
