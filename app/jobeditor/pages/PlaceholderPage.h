#pragma once
// The tab of a page that is not built yet: one line saying what the job holds there (read
// each time the tab is shown) and that it is kept as it is.

#include <QWidget>

#include <functional>

class QLabel;

namespace quorin::jobeditor {

class PlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    PlaceholderPage(const QString &what, std::function<QString()> summary,
                    QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_what;
    std::function<QString()> m_summary;
    QLabel *m_text;
};

} // namespace quorin::jobeditor
