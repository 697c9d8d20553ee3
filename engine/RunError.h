#pragma once
// An error that ends a backup run: its text becomes the run's last-run message. The run's
// errors are reported under the name of the run object.

#include <QString>

#include <stdexcept>

namespace quorin::engine {

inline const QString RunErrorSource = QStringLiteral("cQuorinBackup");

class RunError : public std::runtime_error
{
public:
    explicit RunError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

} // namespace quorin::engine
