#pragma once
// The self-restorer without windows (for scripts and tests): the folder comes from the
// command line, the password from the first line of standard input, failures go to
// standard error. A wrong password is not asked again.

#include "zip/sfx/SfxPrompts.h"

namespace quorin::zip::sfx {

class SfxConsolePrompts : public SfxPrompts
{
public:
    explicit SfxConsolePrompts(bool passwordOnStdin) : m_passwordOnStdin(passwordOnStdin) {}

    bool welcome() override { return true; }
    std::optional<QString> chooseFolder(const QString &) override { return std::nullopt; }
    std::optional<QString> password(bool previousWasWrong) override;
    void restoreStarted() override {}
    void fileStarted(const QString &) override {}
    void progress(const ZipProgress &) override {}
    bool abortConfirmed() override { return false; }
    void restoreFinished() override {}
    void showFailure(const QString &text) override;

private:
    bool m_passwordOnStdin = false;
    bool m_asked = false;
};

} // namespace quorin::zip::sfx
