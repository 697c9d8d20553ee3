// The extraction's check for names below a link entry of the same archive, driven alone on
// lists of entries: whatever lies below a link entry is found (at any depth, in any order, a
// link entry spelled with a trailing "/" too), and names that only begin like a link's are not,
// so a set that holds "d/link" and "d/linked.txt" still restores.

#include "zip/ZipExtraction.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <utility>
#include <vector>

using namespace quorin::zip;

namespace {

enum class Kind { File, Folder, Link };

struct Named
{
    const char *name;
    Kind kind;
};

// Entries as the reader lists them: a folder's name ends in "/", a link carries its mode.
std::vector<ZipEntryInfo> entriesOf(const std::vector<Named> &list)
{
    std::vector<ZipEntryInfo> entries;
    for (const Named &named : list) {
        ZipEntryInfo entry;
        entry.name = QString::fromUtf8(named.name);
        entry.isDirectory = named.kind == Kind::Folder || entry.name.endsWith(QLatin1Char('/'));
        entry.isSymlink = named.kind == Kind::Link;
        entry.unixMode = named.kind == Kind::Link     ? S_IFLNK | 0777
                         : named.kind == Kind::Folder ? S_IFDIR | 0755
                                                      : S_IFREG | 0644;
        entries.push_back(entry);
    }
    return entries;
}

} // namespace

TEST(ZipExtractionNames, WhatLiesBelowALinkEntryIsFoundAndWhatOnlyBeginsLikeItIsNot)
{
    struct Case
    {
        const char *what;
        std::vector<Named> entries;
        // The name found below a link and that link's name; none when the set is fine.
        std::optional<std::pair<const char *, const char *>> below;
    };
    const Case cases[] = {
        {"a file below a link",
         {{"d/link", Kind::Link}, {"d/link/evil.txt", Kind::File}},
         std::pair{"d/link/evil.txt", "d/link"}},
        {"deeper, and listed before the link",
         {{"fine.txt", Kind::File}, {"d/link/x/y.txt", Kind::File}, {"d/link", Kind::Link}},
         std::pair{"d/link/x/y.txt", "d/link"}},
        {"a link below a link", {{"a", Kind::Link}, {"a/b", Kind::Link}}, std::pair{"a/b", "a"}},
        {"below a link entry spelled as a folder",
         {{"top/", Kind::Link}, {"top/x", Kind::File}},
         std::pair{"top/x", "top"}},
        {"a folder of the link's name",
         {{"d/link", Kind::Link}, {"d/link/", Kind::Folder}},
         std::pair{"d/link/", "d/link"}},
        {"names that only begin like the link's",
         {{"d/link", Kind::Link},
          {"d/linked.txt", Kind::File},
          {"d/link2/x", Kind::File},
          {"d/link.d/", Kind::Folder},
          {"d/lin", Kind::File}},
         std::nullopt},
        {"the folders that hold the link, and a name beside it",
         {{"d/", Kind::Folder}, {"d/link", Kind::Link}, {"d/other", Kind::File}},
         std::nullopt},
        {"no link at all", {{"d/", Kind::Folder}, {"d/f", Kind::File}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = ZipExtraction::nameBelowLink(entriesOf(c.entries));
        ASSERT_EQ(found.has_value(), c.below.has_value());
        if (found) {
            EXPECT_EQ(found->first.toStdString(), c.below->first);
            EXPECT_EQ(found->second.toStdString(), c.below->second);
        }
    }
}
