/*
 * Reads the launch token from the data folder's file. The trimmed text counts only when it has
 * exactly Length characters and no '*' separator; otherwise the default is used.
 */
#include "core/LaunchToken.h"

#include "core/QuorinPaths.h"

#include <QFile>

namespace quorin::LaunchToken {

QString value()
{
    QFile file(QuorinPaths::dataPath(QStringLiteral("launch-token")));
    if (file.open(QIODevice::ReadOnly)) {
        const QString stored = QString::fromUtf8(file.readAll()).trimmed();
        if (stored.size() == Length && !stored.contains(QLatin1Char('*')))
            return stored;
    }
    return QString::fromLatin1(DefaultValue);
}

} // namespace quorin::LaunchToken
