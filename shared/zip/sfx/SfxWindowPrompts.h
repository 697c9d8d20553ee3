#pragma once
// The self-restorer's windows: welcome box, folder and password dialogs, progress with
// the abort question, and a failure box. The restore runs on the window thread, which
// lets pending window events through at each progress report.

#include "zip/sfx/SfxProgressDialog.h"
#include "zip/sfx/SfxPrompts.h"
#include "zip/SfxTexts.h"

#include <memory>

namespace quorin::zip::sfx {

class SfxWindowPrompts : public SfxPrompts
{
public:
    explicit SfxWindowPrompts(const SfxTexts &texts);
    ~SfxWindowPrompts() override;

    bool welcome() override;
    std::optional<QString> chooseFolder(const QString &proposed) override;
    std::optional<QString> password(bool previousWasWrong) override;
    void restoreStarted() override;
    void fileStarted(const QString &name) override;
    void progress(const ZipProgress &progress) override;
    bool abortConfirmed() override;
    void restoreFinished() override;
    void showFailure(const QString &text) override;

    SfxProgressDialog *progressDialog() const { return m_progress.get(); }

private:
    SfxTexts m_texts;
    std::unique_ptr<SfxProgressDialog> m_progress;
};

} // namespace quorin::zip::sfx
