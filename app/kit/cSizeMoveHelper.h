#pragma once
// Watches one top-level window's activation, moves and size changes and turns them into events,
// so that the window can keep itself at least as large as it needs: the `Sizing` handler gets the
// new place and size and may change them; a size it raises is applied to the window at once.
//
// Linux has no system-wide "show window contents while dragging" switch that a program may turn
// off, so NoFullDrag is kept as a value and changes nothing.
//
// Nothing here throws.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace quorin::kit {

class cSizeMoveHelper : public QObject
{
    Q_OBJECT

public:
    // Screen coordinates in pixels, by reference: the handler may change them.
    using SizingHandler = std::function<void(int &left, int &top, int &width, int &height)>;

    explicit cSizeMoveHelper(QObject *parent = nullptr);
    ~cSizeMoveHelper() override;

    bool NoFullDrag() const { return m_noFullDrag; }
    void setNoFullDrag(bool value) { m_noFullDrag = value; }
    bool Active() const { return m_active; }

    // Starts watching the window (detaching from any other first); Detach stops. The window's
    // destruction detaches by itself.
    void Attach(QWidget *window);
    void Detach();

    void setSizingHandler(SizingHandler handler) { m_sizing = std::move(handler); }

signals:
    void Activate(bool byMouse);
    void Deactivate();
    void Moving(int left, int top, int width, int height);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sizing();

    QPointer<QWidget> m_window;
    SizingHandler m_sizing;
    bool m_noFullDrag = false;
    bool m_active = false;
    bool m_applying = false;
};

} // namespace quorin::kit
