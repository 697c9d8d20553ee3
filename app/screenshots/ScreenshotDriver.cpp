// The screenshot driver: renders the windows of one part into PNG files in the output folder,
// for a person to look at. Not a test; scripts/screenshots runs it under Xvfb.
//
//   ferrovale_screenshots <output folder> [main|jobeditor|wizard|restore]
//
// Without a part it renders the main window's pictures.

#include "screenshots/ScreenshotParts.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    using namespace quorin::screenshots;
    struct Part
    {
        const char *name;
        int (*run)(int, char **);
    };
    static const Part parts[] = {{"main", MainWindowScreenshots},
                                 {"jobeditor", JobEditorScreenshots},
                                 {"wizard", WizardScreenshots},
                                 {"restore", RestoreScreenshots}};
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: ferrovale_screenshots <output folder> "
                             "[main|jobeditor|wizard|restore]\n");
        return 2;
    }
    const char *wanted = argc == 3 ? argv[2] : "main";
    for (const Part &part : parts) {
        if (std::strcmp(part.name, wanted) == 0) {
            // The part sees the program and the output folder only.
            int partArgc = 2;
            return part.run(partArgc, argv);
        }
    }
    std::fprintf(stderr, "ferrovale_screenshots: no part \"%s\"\n", wanted);
    return 2;
}
