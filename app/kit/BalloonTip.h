#pragma once
// A balloon that points at a box: an icon, a bold title and a text, in a rounded frame whose
// pointer touches the box's lower edge (its upper edge when there is no room below). It goes
// away when clicked, when the user types in the box, leaves it or it is hidden, or after a
// while.
// Title and text are plain text.

#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace quorin::kit {

class BalloonTip : public QWidget
{
    Q_OBJECT
public:
    // Icon codes of a balloon: 0 none, 1 information, 2 warning, 3 error.
    enum Icon { NoIcon = 0, Information = 1, Warning = 2, Error = 3 };

    explicit BalloonTip(QWidget *window);
    ~BalloonTip() override;

    void ShowAt(QWidget *box, const QString &title, const QString &text, int icon);
    QWidget *Box() const { return m_box; }
    QString Title() const;
    QString Text() const;
    // The point of the pointer, in global coordinates.
    QPoint Tip() const { return m_tip; }

    static constexpr int ShownFor = 10000; // ms

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void release();

    QPointer<QWidget> m_box;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_text;
    QTimer m_timer;
    QPoint m_tip;
    QPainterPath m_shape;
    bool m_pointsDown = false; // the balloon lies below the box
};

} // namespace quorin::kit
