#pragma once
// Every modal question of the windows goes through this interface: message boxes, input
// boxes and the open-file dialog. Each opens window-modal over its parent and returns at once
// (no nested event loop); the answer comes to the callback when the user closes it. Tests give
// a scripted implementation instead (kit/tests/ScriptedPrompts.h).
//
// Texts are shown as plain text. Nothing here throws.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace quorin::kit {

class UserPrompts
{
public:
    virtual ~UserPrompts() = default;
    // A message box with the text, an OK button only and no icon, captioned `title`.
    virtual void Message(QWidget *parent, const QString &title, const QString &text,
                         std::function<void()> closed = {}) = 0;
    // An input box; the answer is the text as typed, or nothing when it was cancelled.
    virtual void AskText(QWidget *parent, const QString &title, const QString &prompt,
                         const QString &initial,
                         std::function<void(std::optional<QString>)> answered) = 0;
    // Files to open, several at once, starting in `folder`; their absolute paths, none when
    // cancelled. `filter` as QFileDialog's name filter ("All (*)").
    virtual void ChooseFiles(QWidget *parent, const QString &title, const QString &folder,
                             const QString &filter, std::function<void(QStringList)> chosen) = 0;
};

// The real dialogs.
class DialogPrompts : public UserPrompts
{
public:
    void Message(QWidget *parent, const QString &title, const QString &text,
                 std::function<void()> closed = {}) override;
    void AskText(QWidget *parent, const QString &title, const QString &prompt,
                 const QString &initial,
                 std::function<void(std::optional<QString>)> answered) override;
    void ChooseFiles(QWidget *parent, const QString &title, const QString &folder,
                     const QString &filter, std::function<void(QStringList)> chosen) override;
};

} // namespace quorin::kit
