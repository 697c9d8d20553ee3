#pragma once
// Shows the restore's progress: "Restoring file:" with the file's name, a bar, and a
// Cancel button that asks the abort question.

#include "zip/SfxTexts.h"
#include "zip/ZipReaderEvents.h"

#include <QDialog>

class QLabel;
class QProgressBar;

namespace quorin::zip::sfx {

class SfxProgressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SfxProgressDialog(const SfxTexts &texts, QWidget *parent = nullptr);

    void setFile(const QString &name);
    void setProgress(const ZipProgress &progress);
    // True once the user pressed Cancel and confirmed the abort question.
    bool abortConfirmed() const { return m_abortConfirmed; }
    // The question itself; tests replace it.
    std::function<bool()> askAbort;

protected:
    void reject() override;

private:
    void cancelPressed();

    SfxTexts m_texts;
    QLabel *m_file = nullptr;
    QProgressBar *m_bar = nullptr;
    bool m_abortConfirmed = false;
    bool m_asking = false;
};

} // namespace quorin::zip::sfx
