#pragma once
// Whether the restore replaces a file that already exists: the choice of the wizard's overwrite
// page, changed for the rest of the run (across sets) when the user ticks "Apply to All Files"
// in the overwrite question.
//
//   page choice                                   bAskOverwrite  bAlwaysOverwrite
//   "Leave existing files (recommended)"          false          false
//   "Replace existing files"                      false          true
//   "Ask whether replace existing files"          true           false
//
// Nothing here throws.

namespace quorin::restore {

enum class OverwriteChoice { Ask, Always, Never };

// The answer of the overwrite question: Yes (6), No (7) or closed without either (2).
struct OverwriteAnswer
{
    enum Response { Yes = 6, No = 7, Closed = 2 };
    int response = Closed;
    bool applyToAll = false;
};

class OverwritePolicy
{
public:
    explicit OverwritePolicy(OverwriteChoice choice)
        : bAskOverwrite(choice == OverwriteChoice::Ask),
          bAlwaysOverwrite(choice == OverwriteChoice::Always)
    {}

    // Whether the user is asked about the next existing file.
    bool asks() const { return bAskOverwrite; }
    // The decision when nobody is asked.
    bool replaces() const { return bAlwaysOverwrite; }
    // The decision for the user's answer; with Apply to All, Yes and No hold from now on.
    bool answered(const OverwriteAnswer &answer)
    {
        if (answer.response != OverwriteAnswer::Yes && answer.response != OverwriteAnswer::No)
            return false;
        const bool replace = answer.response == OverwriteAnswer::Yes;
        if (answer.applyToAll) {
            bAskOverwrite = false;
            bAlwaysOverwrite = replace;
        }
        return replace;
    }

    bool bAskOverwrite;
    bool bAlwaysOverwrite;
};

} // namespace quorin::restore
