/*
 * Keeps the main window's rectangle as twips in a one-section profile file and turns it into
 * pixels for a given screen size. Read parses the section with readSection and starts from default
 * values that centred places on the screen. It then bounds or re-centres each key that was read.
 * Write emits the same four keys, in the same order, through a save file that replaces the old one
 * only on commit. OntoAScreen is separate: it moves a rectangle whose title strip lies on no
 * screen.
 */
#include "shell/WindowPlace.h"

#include "core/QuorinPaths.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <optional>

namespace quorin::WindowPlace {

namespace {

const QString Section = QStringLiteral("Configuration");
// The order is width, height, x, y; Read's value and read arrays and Write's values array are
// indexed in this order.
const std::array<QString, 4> Keys = {QStringLiteral("Width"), QStringLiteral("Height"),
                                     QStringLiteral("X"), QStringLiteral("Y")};

// The section's values by key (keys compare without case, as profile files do).
QHash<QString, QString> readSection(const QString &file)
{
    QHash<QString, QString> values;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    bool inSection = false;
    QTextStream text(&in);
    while (!text.atEnd()) {
        const QString line = text.readLine().trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inSection =
                line.mid(1, line.size() - 2).trimmed().compare(Section, Qt::CaseInsensitive) == 0;
            continue;
        }
        // A line without '=' or starting with '=' has no key and is skipped. The first occurrence
        // of a key wins, so a later duplicate in the section is ignored. The value keeps its text
        // after '=' untrimmed; Read trims it.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inSection && equals > 0) {
            const QString key = line.left(equals).trimmed().toLower();
            if (!values.contains(key))
                values.insert(key, line.mid(equals + 1));
        }
    }
    return values;
}

int centred(int screenTwips, int sizeTwips)
{
    // Halves rounded to the nearest whole number, ties to even.
    const int twice = screenTwips - sizeTwips;
    const int half = twice / 2;
    // An odd difference whose truncated half is odd moves one step away from zero. For example,
    // 15360 - 5625 = 9735 gives half 4867 and returns 4868, while 9733 keeps 4866; -9735 gives
    // -4868.
    return (twice % 2 != 0 && half % 2 != 0) ? half + (twice > 0 ? 1 : -1) : half;
}

QString numberText(int value)
{
    // A blank goes before zero and positive numbers, and the minus sign stands alone, as the file
    // format asks.
    return value >= 0 ? QLatin1Char(' ') + QString::number(value) : QString::number(value);
}

} // namespace

QString PositionFile()
{
    return QuorinPaths::dataPath(QStringLiteral("position.config"));
}

QRect Read(const QString &file, const QSize &screen, bool reset)
{
    // The screen is converted to twips so that bounding and centring work in the file's own unit;
    // for example, 1024 pixels is 15360 twips.
    const int screenWidth = screen.width() * TwipsPerPixel,
              screenHeight = screen.height() * TwipsPerPixel;
    std::array<int, 4> value = {DefaultWidthTwips, DefaultHeightTwips,
                                centred(screenWidth, DefaultWidthTwips),
                                centred(screenHeight, DefaultHeightTwips)};
    const QHash<QString, QString> stored = readSection(file);
    std::array<std::optional<int>, 4> read;
    // A missing key reads as "0", which parses, so only an empty or non-numeric value stops the
    // loop.
    for (size_t i = 0; i < Keys.size(); ++i) {
        bool ok = false;
        const int number =
            stored.value(Keys[i].toLower(), QStringLiteral("0")).trimmed().toInt(&ok);
        if (!ok)
            break; // this and the keys after it keep their defaults
        read[i] = number;
    }
    // A size is never larger than the screen (a file from a larger screen, or a damaged one,
    // must not open a window of thousands of pixels); one of no size takes the default.
    const auto bounded = [](int twips, int fallback, int screenTwips) {
        // A zero or negative size takes the fallback. A screen of zero size imposes no upper
        // bound.
        if (twips <= 0)
            return fallback;
        return screenTwips > 0 ? std::min(twips, screenTwips) : twips;
    };
    if (read[0])
        value[0] = reset ? DefaultWidthTwips : bounded(*read[0], DefaultWidthTwips, screenWidth);
    if (read[1])
        value[1] = reset ? DefaultHeightTwips : bounded(*read[1], DefaultHeightTwips, screenHeight);
    // X is centred with value[0], the width already bounded, so the centring uses the width the
    // window will really get; Y does the same with the height.
    if (read[2])
        value[2] = reset || *read[2] == 0 ? centred(screenWidth, value[0]) : *read[2];
    if (read[3])
        value[3] = reset || *read[3] == 0 ? centred(screenHeight, value[1]) : *read[3];
    // Integer division truncates toward zero; for example, X = 1207 twips becomes 80 pixels.
    return {value[2] / TwipsPerPixel, value[3] / TwipsPerPixel, value[0] / TwipsPerPixel,
            value[1] / TwipsPerPixel};
}

bool Write(const QString &file, const QRect &place)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // The place is stored in the same key order as Keys, with pixels multiplied back into twips.
    const std::array<int, 4> values = {place.width(), place.height(), place.x(), place.y()};
    QTextStream text(&out);
    text << '[' << Section << "]\n";
    for (size_t i = 0; i < Keys.size(); ++i)
        text << Keys[i] << '=' << numberText(values[i] * TwipsPerPixel) << '\n';
    text.flush();
    // The target file is replaced only if commit succeeds; on failure the earlier file stays as it
    // was and false is returned.
    return out.commit();
}

QRect OntoAScreen(const QRect &place, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return place;
    // The strip the window is dragged by must be reachable.
    const QRect titleStrip(place.x(), place.y(), place.width(), 24);
    for (const QRect &screen : screens) {
        const QRect common = screen.intersected(titleStrip);
        // A screen must overlap the strip by at least 60 pixels in width (or by the whole width of
        // a narrower window) and by 8 pixels in height.
        if (common.width() >= std::min(place.width(), 60) && common.height() >= 8)
            return place;
    }
    const QRect &first = screens.first();
    // The size is clipped to the first screen before centring, so the moved window fits on it
    // whole.
    QRect moved(QPoint(), place.size().boundedTo(first.size()));
    moved.moveCenter(first.center());
    return moved;
}

} // namespace quorin::WindowPlace
