#pragma once
// The main window's commands as menus, command bar and popup menu, and the rules that show, hide,
// enable and caption them: the job menus and buttons, the Disable command's two looks and the
// three newest reports.
//
// Every menu item and button is a QAction whose object name is its control name
// ("mnuRunBackup", "L5", the button keys "RUN", "DISABLE"...), so tests and readers find them.
//
// Nothing here throws.

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

namespace quorin {

class JobMenus : public QObject
{
    Q_OBJECT

public:
    // Builds the menu bar and the popup menu on the window, and the command bar "STANDARD" (shown
    // only when showCommandBar).
    JobMenus(QMainWindow &window, bool showCommandBar);
    ~JobMenus() override;

    // A menu item or button by its object name; nullptr for an unknown name.
    QAction *action(const QString &name) const;
    QMenu *popupMenu() const { return m_popup; }
    QToolBar *commandBar() const { return m_commandBar; }

    // pSetButtonAndMenuEnabled: the job menus shown (or hidden) and the job buttons enabled (or
    // disabled).
    void SetButtonAndMenuEnabled(bool enabled);
    // pSetDisableCaption: the Disable command's look for a disabled (Enable...) or enabled job.
    void SetDisableCaption(bool disabled);
    // pSetReportMenuEnabled: the report menus for the job's reports (file names, oldest first).
    // Menu item k (1..3) stands for the k-th newest; its data holds the file name.
    void SetReportMenus(const QStringList &reportsOldestFirst);
    // pReportCaption: "on 17/03/2005, at 02:30 PM" for a report of the job named, read after the
    // exact "<job name>." prefix; the file name itself when it does not have the report form.
    static QString ReportCaption(const QString &jobName, const QString &reportFile);
    // Which job the report menus list (SetReportMenus's captions read after its name).
    void setReportJob(const QString &jobName) { m_reportJob = jobName; }

signals:
    // A report menu item was chosen: the file name it stands for.
    void ReportChosen(const QString &reportFile);

private:
    void buildMenus(QMainWindow &window);
    void buildPopup(QMainWindow &window);
    void buildCommandBar(QMainWindow &window, bool show);
    QAction *add(QMenu *menu, const QString &name, const QString &caption);
    QAction *separator(QMenu *menu, const QString &name);
    QAction *button(const QString &key, int icon, const QString &caption, const QString &toolTip,
                    bool enabled);
    void setReportItem(int item, const QStringList &reports);
    // View Backup Report and Clear Backup Report in both menus, with their separators.
    void showReportMenus(bool show);

    QMenu *m_popup = nullptr;
    QToolBar *m_commandBar = nullptr;
    QString m_reportJob;
    std::array<QAction *, 3> m_reportItems{};
    std::array<QAction *, 3> m_popupReportItems{};
};

} // namespace quorin
