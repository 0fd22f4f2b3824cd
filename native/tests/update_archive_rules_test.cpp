/*
 * Runs vet_update_archive_entry over tables of archive members. An accepted member yields its
 * cleaned path relative to the tree, and a refused one yields an error text. Each table goes
 * through a single loop, so covering another case takes only another row.
 */
#include "shell/update_archive_rules.h"

#include <gtest/gtest.h>

using hushwave::platform::ArchiveEntry;
using hushwave::shell::vet_update_archive_entry;
using Kind = ArchiveEntry::Kind;

TEST(UpdateArchiveRules, PlacesOrdinaryMembersInsideTheTree) {
  struct Case {
    ArchiveEntry entry;
    const char* lands;
  };
  // A symlink target counts from the link's own folder: "../../share" at lib/a/current climbs from
  // lib/a to the root and lands on share, still inside. The result is the link's own place, not
  // its target's, and the tree's root itself comes back as an empty path.
  const Case cases[] = {
      {{"./hushwave", Kind::File, ""}, "hushwave"},
      {{"share//icons/./a.png", Kind::File, ""}, "share/icons/a.png"},
      {{"./", Kind::Directory, ""}, ""},
      {{"lib/", Kind::Directory, ""}, "lib"},
      {{"lib/libx.so", Kind::Symlink, "libx.so.1"}, "lib/libx.so"},
      {{"lib/a/current", Kind::Symlink, "../../share"}, "lib/a/current"},
  };
  for (const auto& c : cases) {
    auto vetted = vet_update_archive_entry(c.entry);
    ASSERT_TRUE(vetted) << c.entry.path << ": " << vetted.error();
    EXPECT_EQ(*vetted, c.lands);
  }
}

TEST(UpdateArchiveRules, RefusesMembersThatReachOutOrAreSpecial) {
  struct Case {
    ArchiveEntry entry;
    const char* error;
  };
  // The targets are walked step by step: from lib, "sub/../../.." goes to lib/sub, lib, the root
  // and then above it.
  const Case cases[] = {
      {{"/etc/passwd", Kind::File, ""}, "absolute path"},
      {{"../evil", Kind::File, ""}, "\"..\""},
      {{"lib/../../evil", Kind::File, ""}, "\"..\""},
      {{"link", Kind::Symlink, "/etc"}, "symlink that leads out"},
      {{"link", Kind::Symlink, "../outside"}, "symlink that leads out"},
      {{"lib/link", Kind::Symlink, "../../outside"}, "symlink that leads out"},
      {{"lib/link", Kind::Symlink, "sub/../../.."}, "symlink that leads out"},
      {{"lib/link", Kind::Symlink, ""}, "symlink that leads out"},
      {{"hard", Kind::Hardlink, "hushwave"}, "hard link"},
      {{"dev/sda", Kind::Other, ""}, "device or other special file"},
      {{".", Kind::File, ""}, "has no name"},
  };
  for (const auto& c : cases) {
    auto vetted = vet_update_archive_entry(c.entry);
    ASSERT_FALSE(vetted) << c.entry.path << " -> " << c.entry.link_target;
    // Matches a fragment, so the wording around it may change.
    EXPECT_NE(vetted.error().find(c.error), std::string::npos) << vetted.error();
  }
}
