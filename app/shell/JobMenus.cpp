/*
 * Builds the main window's menu bar, popup menu and command bar as QActions, each named by its
 * control name and owned by the window's object tree. JobMenus is itself a child of the window,
 * and action() finds any command again by searching the window's children for that name, so the
 * Set... methods work by name and never keep their own pointers to menus or buttons. Only the six
 * report items are kept in arrays. Their data holds a report file name, set by SetReportMenus, and
 * choosing one emits ReportChosen with that name.
 */
#include "shell/JobMenus.h"

#include "shell/ShellIcons.h"

#include "kit/AppValues.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace quorin {

namespace {

// The job menus that show only while a job is selected, and the job buttons.
const QStringList JobMenuNames = {QStringLiteral("mnuEditBackup"),
                                  QStringLiteral("mnuRunBackup"),
                                  QStringLiteral("mnuCopyBackup"),
                                  QStringLiteral("mnuRenameBackup"),
                                  QStringLiteral("mnuDeleteBackup"),
                                  QStringLiteral("mnuDisableBackup"),
                                  QStringLiteral("mnuViewReport"),
                                  QStringLiteral("mnuClearReport"),
                                  QStringLiteral("mnuPViewReport"),
                                  QStringLiteral("L1"),
                                  QStringLiteral("L3"),
                                  QStringLiteral("L5")};
// These buttons are enabled and disabled with the selection rather than hidden; the other buttons
// stay enabled.
const QStringList JobButtonKeys = {QStringLiteral("RUN"), QStringLiteral("OPEN"),
                                   QStringLiteral("DELETE"), QStringLiteral("DISABLE")};

// Naming the menu's action as well lets action() find a top menu by name, since it searches
// QActions only.
QMenu *topMenu(QMainWindow &window, const QString &name, const QString &caption)
{
    QMenu *menu = window.menuBar()->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    return menu;
}

} // namespace

// buildMenus must run before buildPopup, because buildPopup connects the items of both report
// arrays and would otherwise find them null.
JobMenus::JobMenus(QMainWindow &window, bool showCommandBar) : QObject(&window)
{
    buildMenus(window);
    buildPopup(window);
    buildCommandBar(window, showCommandBar);
}

JobMenus::~JobMenus() = default;

// The object name is the key action() and the tests look the item up by.
QAction *JobMenus::add(QMenu *menu, const QString &name, const QString &caption)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(name);
    return item;
}

QAction *JobMenus::separator(QMenu *menu, const QString &name)
{
    QAction *line = menu->addSeparator();
    line->setObjectName(name);
    return line;
}

void JobMenus::buildMenus(QMainWindow &window)
{
    QMenu *backup = topMenu(window, QStringLiteral("mnuBackup"), QStringLiteral("&Backup"));
    add(backup, QStringLiteral("mnuRunBackup"), QStringLiteral("&Backup Now"));
    separator(backup, QStringLiteral("L1"));
    add(backup, QStringLiteral("mnuBackupWizard"), QStringLiteral("&Create New Job..."));
    add(backup, QStringLiteral("mnuEditBackup"), QStringLiteral("&Edit Job..."));
    add(backup, QStringLiteral("mnuCopyBackup"), QStringLiteral("&Copy Job"));
    add(backup, QStringLiteral("mnuRenameBackup"), QStringLiteral("Re&name Job"));
    add(backup, QStringLiteral("mnuDeleteBackup"), QStringLiteral("&Delete Job"));
    separator(backup, QStringLiteral("L3"));
    add(backup, QStringLiteral("mnuDisableBackup"), QStringLiteral("D&isable Job"));
    separator(backup, QStringLiteral("L4"));
    add(backup, QStringLiteral("mnuExit"), QStringLiteral("E&xit"));

    QMenu *restore = topMenu(window, QStringLiteral("mnuRestore"), QStringLiteral("&Restore"));
    add(restore, QStringLiteral("mnuRestoreWizard"), QStringLiteral("&Restore Now..."));

    QMenu *view = topMenu(window, QStringLiteral("mnuView"), QStringLiteral("&View"));
    add(view, QStringLiteral("mnuRefresh"), QStringLiteral("&Refresh"));

    QMenu *tools = topMenu(window, QStringLiteral("mnuTools"), QStringLiteral("&Tools"));
    // Naming the submenu's action "mnuViewReport" lets showReportMenus hide or show the whole
    // submenu at once.
    QMenu *reports = tools->addMenu(QStringLiteral("&View Backup Report"));
    reports->menuAction()->setObjectName(QStringLiteral("mnuViewReport"));
    // The three items start as "R1".."R3"; SetReportMenus sets their captions and file names.
    for (int k = 0; k < 3; ++k)
        m_reportItems[size_t(k)] = add(reports, QStringLiteral("mnuReport%1").arg(k + 1),
                                       QStringLiteral("R%1").arg(k + 1));
    add(tools, QStringLiteral("mnuClearReport"), QStringLiteral("&Clear Backup Report"));
    separator(tools, QStringLiteral("L5"));
    add(tools, QStringLiteral("mnuOptions"), QStringLiteral("&Options..."));

    QMenu *help = topMenu(window, QStringLiteral("mnuHelp"), QStringLiteral("&Help"));
    add(help, QStringLiteral("mnuContents"), QStringLiteral("&Contents"));
    separator(help, QStringLiteral("L6"));
    add(help, QStringLiteral("mnuAboutFerrovale"), QStringLiteral("&About Ferrovale..."));
}

void JobMenus::buildPopup(QMainWindow &window)
{
    m_popup = new QMenu(QStringLiteral("PopUp"), &window);
    m_popup->setObjectName(QStringLiteral("mnuPopUp"));
    add(m_popup, QStringLiteral("mnuPEditBackup"), QStringLiteral("Edit Backup..."));
    add(m_popup, QStringLiteral("mnuPRunBackup"), QStringLiteral("Run Backup"));
    separator(m_popup, QStringLiteral("L11"));
    add(m_popup, QStringLiteral("mnuPRestore"), QStringLiteral("Restore Wizard..."));
    separator(m_popup, QStringLiteral("L12"));
    QMenu *reports = m_popup->addMenu(QStringLiteral("View Backup Report"));
    reports->menuAction()->setObjectName(QStringLiteral("mnuPViewReport"));
    for (int k = 0; k < 3; ++k)
        m_popupReportItems[size_t(k)] = add(reports, QStringLiteral("mnuPReport%1").arg(k + 1),
                                            QStringLiteral("R%1").arg(k + 1));
    // The lambda reads the item's data when it is triggered, so it emits whatever file
    // setReportItem last stored there.
    for (const auto &items : {m_reportItems, m_popupReportItems})
        for (QAction *item : items)
            connect(item, &QAction::triggered, this,
                    [this, item] { emit ReportChosen(item->data().toString()); });
}

QAction *JobMenus::button(const QString &key, int icon, const QString &caption,
                          const QString &toolTip, bool enabled)
{
    // Parented to the command bar, the button is still found by the window-wide search; its data
    // keeps the icon index, which SetDisableCaption rewrites together with the icon.
    auto *item = new QAction(ShellIcons::commandIcon(icon), caption, m_commandBar);
    item->setObjectName(key);
    item->setToolTip(toolTip);
    item->setEnabled(enabled);
    item->setData(icon);
    return item;
}

void JobMenus::buildCommandBar(QMainWindow &window, bool show)
{
    struct Button
    {
        const char *key; // nullptr: a separator named `caption`
        int icon;
        const char *caption;
        const char *toolTip;
        bool enabled;
    };
    // In the bar's order; the captions keep their blanks.
    const Button buttons[] = {
        {"RUN", 2, "Backup ", "Run Backup", false},
        {"RESTOREWIZARD", 1, "Restore", "Run Restore", true},
        {nullptr, 0, "SEP3", nullptr, false},
        {"BACKUPWIZARD3", 0, "Create ", "Create New Job", true},
        {"OPEN", 3, "   Edit   ", "Edit Selected Job", false},
        {"DELETE", 4, " Delete ", "Delete Selected Job", false},
        {"DISABLE", 5, "Disable", "Disable Schedule of Selected Job", false},
        {nullptr, 0, "SEP2", nullptr, false},
        {"OPTIONS", 7, "Options", "Set Preferences", true},
    };
    // A fixed bar with 24×24 icons and the captions under them.
    m_commandBar = new QToolBar(QStringLiteral("Standard Buttons"), &window);
    m_commandBar->setObjectName(QStringLiteral("STANDARD"));
    m_commandBar->setMovable(false);
    m_commandBar->setIconSize(QSize(24, 24));
    m_commandBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Separator entries take their caption as object name, "SEP3" and "SEP2".
    for (const Button &b : buttons) {
        if (!b.key) {
            m_commandBar->addSeparator()->setObjectName(QString::fromLatin1(b.caption));
            continue;
        }
        m_commandBar->addAction(button(QString::fromLatin1(b.key), b.icon,
                                       QString::fromLatin1(b.caption),
                                       QString::fromLatin1(b.toolTip), b.enabled));
    }
    window.addToolBar(Qt::TopToolBarArea, m_commandBar);
    // The bar is built and added even when hidden, so action() finds its buttons either way.
    m_commandBar->setVisible(show);
}

QAction *JobMenus::action(const QString &name) const
{
    // The parent is the window passed to the constructor; findChildren searches menus, popup and
    // bar recursively, and the first action with the name is returned.
    auto *window = qobject_cast<QMainWindow *>(parent());
    for (QAction *candidate : window->findChildren<QAction *>(name))
        return candidate;
    return nullptr;
}

void JobMenus::SetButtonAndMenuEnabled(bool enabled)
{
    // Job menus and separators are hidden, not disabled; job buttons are disabled, not hidden.
    for (const QString &name : JobMenuNames)
        if (QAction *item = action(name))
            item->setVisible(enabled);
    for (const QString &key : JobButtonKeys)
        if (QAction *item = action(key))
            item->setEnabled(enabled);
}

void JobMenus::SetDisableCaption(bool disabled)
{
    // The menu item and the button change together, and the button's data is kept equal to its
    // icon, 6 for Enable and 5 for Disable.
    action(QStringLiteral("mnuDisableBackup"))
        ->setText(disabled ? QStringLiteral("En&able Job Schedule")
                           : QStringLiteral("Di&sable Job Schedule"));
    QAction *button = action(QStringLiteral("DISABLE"));
    const int icon = disabled ? 6 : 5;
    button->setIcon(ShellIcons::commandIcon(icon));
    button->setData(icon);
    button->setText(disabled ? QStringLiteral(" Enable") : QStringLiteral("Disable"));
    button->setToolTip(disabled ? QStringLiteral(" Enable Schedule of Selected Job")
                                : QStringLiteral(" Disable Schedule of Selected Job"));
}

void JobMenus::showReportMenus(bool show)
{
    // Each report command is both enabled and shown, or both disabled and hidden, with separators
    // L5 and L12 following it.
    for (const char *name : {"mnuViewReport", "mnuClearReport", "mnuPViewReport"}) {
        action(QString::fromLatin1(name))->setEnabled(show);
        action(QString::fromLatin1(name))->setVisible(show);
    }
    action(QStringLiteral("L5"))->setVisible(show);
    action(QStringLiteral("L12"))->setVisible(show);
}

void JobMenus::setReportItem(int item, const QStringList &reports)
{
    // Item k takes reports[n - k], so item 1 is the newest; e.g. with [a, b, c] oldest first, item
    // 1 is c, 2 is b and 3 is a, while with [a] items 2 and 3 are hidden and item 1 is a.
    const int n = int(reports.size());
    QAction *menuItem = m_reportItems[size_t(item - 1)];
    QAction *popupItem = m_popupReportItems[size_t(item - 1)];
    if (n < item) {
        if (item > 1) { // the first entry itself is never hidden: its menu is
            menuItem->setVisible(false);
            popupItem->setVisible(false);
        }
        return;
    }
    const QString file = reports[n - item];
    for (QAction *entry : {menuItem, popupItem}) {
        entry->setText(ReportCaption(m_reportJob, file));
        entry->setData(file);
        entry->setVisible(true);
    }
    // Any filled item makes the report menus visible again.
    showReportMenus(true);
}

void JobMenus::SetReportMenus(const QStringList &reportsOldestFirst)
{
    // With an empty list every call returns early and item 1 stays as it was; the
    // showReportMenus(false) below then hides it with its submenu.
    setReportItem(3, reportsOldestFirst);
    setReportItem(2, reportsOldestFirst);
    setReportItem(1, reportsOldestFirst);
    if (reportsOldestFirst.isEmpty())
        showReportMenus(false);
}

QString JobMenus::ReportCaption(const QString &jobName, const QString &reportFile)
{
    // E.g. job "Daily" and "Daily.200503171430.txt": the 12-character stamp gives 17/03/2005 and
    // 14:30, shown as "on 17/03/2005, at " plus kit::FormatTime's form of the time. An empty job
    // name or another prefix returns the file name unchanged.
    const QString prefix = jobName + QLatin1Char('.');
    if (jobName.isEmpty() || !reportFile.startsWith(prefix))
        return reportFile;
    const QString stamp = reportFile.mid(prefix.size(), 12);
    const QDate date = QDate::fromString(stamp.left(8), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(stamp.mid(8, 4), QStringLiteral("hhmm"));
    // mid may return fewer than 12 characters, so a short stamp is also refused here.
    if (stamp.size() < 12 || !date.isValid() || !time.isValid())
        return reportFile;
    return QStringLiteral("on ") + date.toString(QStringLiteral("dd/MM/yyyy")) +
           QStringLiteral(", at ") + kit::FormatTime(time);
}

} // namespace quorin
