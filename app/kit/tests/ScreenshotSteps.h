#pragma once
// The screenshot drivers' common steps: pictures of a window (or of the screen around it, with
// whatever floats above it) saved as PNG files into one folder, and a list of steps run one
// after another from the event loop, each picture taken once the windows have settled. The
// application quits after the last step. Not part of the tests.

#include <QString>

#include <functional>
#include <vector>

class QWidget;
class QPixmap;

namespace quorin::test {

// The folder the pictures go into; made when missing.
void SetScreenshotFolder(const QString &folder);
// Saves "<name>.png" in the folder and prints its path.
void SaveScreenshot(const QPixmap &picture, const QString &name);
void Shoot(QWidget &window, const QString &name);
void ShootScreen(QWidget &window, const QString &name, int margin = 40);

// One picture: what to do first, then (once the windows have settled) what to take.
struct ScreenshotStep
{
    std::function<void()> act;
    std::function<void()> shoot;
};
void RunScreenshotSteps(std::vector<ScreenshotStep> steps, int settleMs);

} // namespace quorin::test
