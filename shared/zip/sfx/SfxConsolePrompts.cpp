/*
 * Console answers: password reads one stdin line, once and only when enabled, dropping a trailing
 * carriage return; showFailure writes the text to standard error.
 */
#include "zip/sfx/SfxConsolePrompts.h"

#include <QTextStream>

#include <cstdio>

namespace quorin::zip::sfx {

std::optional<QString> SfxConsolePrompts::password(bool)
{
    if (!m_passwordOnStdin || m_asked)
        return std::nullopt;
    m_asked = true;
    QTextStream in(stdin);
    QString line = in.readLine();
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

void SfxConsolePrompts::showFailure(const QString &text)
{
    QTextStream(stderr) << text << Qt::endl;
}

} // namespace quorin::zip::sfx
