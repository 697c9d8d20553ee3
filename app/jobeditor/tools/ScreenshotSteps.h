#pragma once
// The picture taking shared by the screenshot drivers of the editor and the wizard: a list of
// steps, each acting on the windows and then, once they have settled, taking a picture.

#include <QPixmap>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace quorin::screenshots {

struct Step
{
    std::function<void()> act;
    std::function<void()> shoot;
};

// The folder the pictures go to.
void setOutputFolder(const QString &folder);
void save(const QPixmap &picture, const QString &name);
void shoot(QWidget &window, const QString &name);
// The screen around a window (with anything that floats above it, such as a balloon).
void shootScreen(QWidget &window, const QString &name, int margin = 40);
// Runs the steps one after another, then quits the application.
void runSteps(std::vector<Step> steps, int settleMs = 700);

} // namespace quorin::screenshots
