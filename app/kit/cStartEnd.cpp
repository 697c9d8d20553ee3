/*
 * Reads the clock for a start and an end moment, formats each as a short date and a time, and
 * builds the two captions. EndCaption uses the start stored by an earlier StartCaption on the same
 * object; without one, the start part is empty.
 */
#include "kit/cStartEnd.h"

#include "kit/AppValues.h"
#include "kit/PlainText.h"

namespace quorin::kit {

namespace {

const QString At = QStringLiteral(" at ");

} // namespace

QString cStartEnd::Moment::text() const
{
    // A moment never set has an empty date, so its text is empty instead of " at ".
    return date.isEmpty() ? QString() : date + At + time;
}

cStartEnd::cStartEnd(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] {
            return QDateTime::currentDateTime();
        };
}

cStartEnd::Moment cStartEnd::now() const
{
    const QDateTime moment = m_clock();
    return {FormatShortDate(moment.date()), FormatTime(moment.time())};
}

QString cStartEnd::StartCaption()
{
    m_start = now();
    return QStringLiteral("(start: ") + m_start.text() + QLatin1Char(')');
}

QString cStartEnd::EndCaption()
{
    m_end = now();
    // Only the mm/dd texts are compared; when they match, the end gives just its time.
    if (!m_start.date.isEmpty() && m_start.date == m_end.date)
        return QLatin1Char('(') + m_start.text() + QStringLiteral(" to ") + m_end.time +
               QLatin1Char(')');
    return QLatin1Char('(') + m_start.text() + QStringLiteral(" - ") + m_end.text() +
           QLatin1Char(')');
}

void cStartEnd::PrintStartDate(QLabel &label)
{
    showPlainText(label, StartCaption());
}

void cStartEnd::PrintEndDate(QLabel &label)
{
    showPlainText(label, EndCaption());
}

} // namespace quorin::kit
