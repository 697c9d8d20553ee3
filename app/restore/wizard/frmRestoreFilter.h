#pragma once
// The "Restore Filter" dialog: six file types and a custom text of the user's own patterns. The
// wizard keeps one for the include and one for the exclude filter, shows it window-modal when
// asked and reads its choices when it closes (Close hides it and keeps every choice).
//
// BuildFilterText is the wizard's pBuildFilterText: the ticked types' captions and the custom
// text (without its leading and trailing blanks), one pattern a line, each line ending in CR LF;
// the custom text is split at every ";" as it is (a text ending in ";" gives an empty line).
//
// Nothing here throws.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class frmRestoreFilter;
}

namespace quorin::restore {

class frmRestoreFilter : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ExtensionCount = 6; // chkExtension_0 .. _5; _6 is "Custom"

    explicit frmRestoreFilter(QWidget *parent = nullptr);
    ~frmRestoreFilter() override;

    // Shows the dialog window-modal over its parent and returns at once; finished() follows.
    void Show();

    // The captions of the ticked file types, in order.
    QStringList TickedExtensions() const;
    bool CustomTicked() const;
    QString CustomText() const;

    // pBuildFilterText over this dialog's choices.
    QString FilterText() const
    {
        return BuildFilterText(TickedExtensions(), CustomTicked(), CustomText());
    }
    static QString BuildFilterText(const QStringList &tickedExtensions, bool customTicked,
                                   const QString &customText);

private:
    void chkCustom_Click();

    std::unique_ptr<Ui::frmRestoreFilter> ui;
};

} // namespace quorin::restore
