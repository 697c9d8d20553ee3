#pragma once
// The 11-character token with which the schedule runner starts the engine
// ("<token>*<job name>"). It keeps programs that do not know it from starting runs by
// accident. Its value is a setting: the data folder's "launch-token" file, when it holds
// exactly 11 characters, else the default below. Runner and engine read the same value.
//
// Nothing here throws: an unreadable setting file gives the default.

#include <QString>

namespace quorin::LaunchToken {

inline constexpr int Length = 11;
inline constexpr const char *DefaultValue = "QuorinRun01";

QString value();

} // namespace quorin::LaunchToken
