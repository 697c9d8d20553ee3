// The restore filters as the restore wizard writes them: one pattern per line.

#include "catalog/CatalogFilter.h"

#include <gtest/gtest.h>

using quorin::CatalogFilter;

TEST(CatalogFilter, SelectsByTable)
{
    struct Case
    {
        const char *include;
        const char *exclude;
        const char *path;
        bool selected;
    };
    const Case cases[] = {
        {"", "", "/data/a.doc", true},                   // no filter: everything
        {"*.doc\r\n*.xls\r\n", "", "/data/a.doc", true}, // the wizard's CR LF lines
        {"*.doc\r\n*.xls\r\n", "", "/data/b.xls", true},
        {"*.doc\r\n*.xls\r\n", "", "/data/c.zip", false},
        {"*.doc", "", "/data/deep/er/d.doc", true},    // any folder
        {"*.doc", "", "/data/a.DOC", false},           // case-sensitive
        {"*.doc", "", "/data/x.doc/inner.txt", false}, // a folder's name does not count
        {"\r\n  \r\n", "", "/data/a.doc", true},       // blank lines add nothing
        {" *.gif ", "", "/data/p.gif", true},          // blanks around a pattern
        {"*.*", "", "/data/README", true},
        {"", "*.zip", "/data/c.zip", false},
        {"", "*.zip", "/data/c.zipx", true},
        {"*.doc", "secret*", "/data/secret-plan.doc", false}, // exclude wins
        {"", "/data/tmp/*", "/data/tmp/a/b.doc", false},      // a pattern with "/" is a path
        {"", "/data/tmp/*", "/data/tmpx/b.doc", true},
        {"/data/*/keep.txt", "", "/data/x/keep.txt", true},
        {"/data/*/keep.txt", "", "/other/x/keep.txt", false},
        {"report.doc", "", "/data/report.doc", true}, // no wildcard: the exact name
        {"report.doc", "", "/data/old-report.doc", false},
        {"[a]*", "", "/data/[a]1", true}, // "[" is literal
        {"a?c", "", "/data/a\tc", true},
        {"*|*", "", "/data/pi|pe", true},
    };
    for (const Case &c : cases) {
        const CatalogFilter filter(QString::fromUtf8(c.include), QString::fromUtf8(c.exclude));
        EXPECT_EQ(filter.selects(QString::fromUtf8(c.path)), c.selected)
            << "include=" << c.include << " exclude=" << c.exclude << " path=" << c.path;
    }
}
