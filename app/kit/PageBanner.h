#pragma once
// The banner at the top of the job editor, the new-backup wizard and the restore wizard: the
// page's icon at the left, its title in bold and its description below, on the base colour.
// Its labels are built here, under the control names picBanner, lblTitle and lblDescription;
// the windows' forms hold the banner itself (its frame shape is theirs).

#include <QFrame>
#include <QString>

class QLabel;

namespace quorin::kit {

class cVBALImageList;

class PageBanner : public QFrame
{
    Q_OBJECT

public:
    explicit PageBanner(QWidget *parent = nullptr);

    // Shows a page: the icon of iconKey from the list, drawn at the list's banner position, and
    // the title and description as plain text.
    void showPage(const cVBALImageList &icons, const QString &iconKey, const QString &title,
                  const QString &description);

    QString title() const;
    QString description() const;

private:
    QLabel *m_picture;
    QLabel *m_title;
    QLabel *m_description;
};

} // namespace quorin::kit
