#pragma once
// The run time text of the status panel: "(start: 07/14 at 03:25 PM)" while a backup or restore
// runs, then "(07/14 at 03:25 PM to 04:10 PM)" when it ended on the same month and day, or
// "(07/14 at 11:58 PM - 07/15 at 12:03 AM)" when it did not (the year is not compared).
//
// Nothing here throws.

#include <QDateTime>
#include <QString>

#include <functional>

class QLabel;

namespace quorin::kit {

class cStartEnd
{
public:
    using Clock = std::function<QDateTime()>;

    // The clock reads the current moment (tests pass their own).
    explicit cStartEnd(Clock clock = {});

    // Takes the current moment as the start and returns the start caption.
    QString StartCaption();
    // Takes the current moment as the end and returns the start-and-end caption. Without a start,
    // "( - 07/15 at 12:03 AM)".
    QString EndCaption();

    // The same captions written into a label, as plain text.
    void PrintStartDate(QLabel &label);
    void PrintEndDate(QLabel &label);

private:
    struct Moment
    {
        QString date; // "mm/dd"
        QString time; // "hh:mm AMPM"
        QString text() const;
    };
    Moment now() const;

    Clock m_clock;
    Moment m_start;
    Moment m_end;
};

} // namespace quorin::kit
