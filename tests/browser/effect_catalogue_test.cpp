// The catalogue: categories, listing thumbnails and mapping thumbnails to packages and back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "browser/EffectCatalogue.h"
#include "tests/support/TempFolder.h"

namespace vidorra::test {
namespace {

TEST(EffectCatalogueTest, SevenCategoriesInTheirOrderWithDistortionsFirstShown) {
  // Copying into strings makes the comparison go by text, so a changed order, a missing name or an
  // extra one fails.
  const std::vector<std::string> names(kEffectCategories.begin(), kEffectCategories.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Animations", "Distortions", "Filters", "Scenes", "Faces",
                                             "Accessories", "Frames"}));
  // Ties the start index to a name: with the order above it has to be 1, and reordering the
  // categories without adjusting it fails here.
  EXPECT_STREQ(kEffectCategories[kFirstShownCategory], "Distortions");
}

TEST(EffectCatalogueTest, PathsMapBetweenTheTwoRootsExactlyAsWritten) {
  // Both roots end in a slash, so what carries over between them is the part after the root
  // without its extension, such as Scenes/Beach.
  const CEffectCatalogue catalogue("/opt/v/EffectsBmps/", "/opt/v/Effects/");
  const struct {
    const char* thumbnail;
    const char* package;  // "" where the path has no counterpart
  } cases[] = {
      {"/opt/v/EffectsBmps/Scenes/Beach.bmp", "/opt/v/Effects/Scenes/Beach.eft"},
      {"/opt/v/EffectsBmps/Scenes/two.dots.bmp", "/opt/v/Effects/Scenes/two.dots.eft"},
      {"/opt/v/EffectsBmps/Scenes/Beach.BMP", ""},    // case counts
      {"/opt/v/effectsbmps/Scenes/Beach.bmp", ""},    // case counts in the root too
      {"/elsewhere/Scenes/Beach.bmp", ""},            // outside the thumbnails root
      {"/opt/v/EffectsBmps/Scenes/Beach.png", ""},
      {"/opt/v/EffectsBmps/.bmp", ""},                // nothing but root and extension
  };
  for (const auto& c : cases) {
    EXPECT_EQ(catalogue.PackageOf(c.thumbnail), c.package) << c.thumbnail;
    // Only paths with a counterpart can make the return trip, which must give back the same text.
    if (*c.package != '\0') {
      EXPECT_EQ(catalogue.ThumbnailOf(c.package), c.thumbnail) << c.package;
    }
  }
  // The way back refuses as well: first a package outside the packages root, then a path inside it
  // with the wrong extension.
  EXPECT_EQ(catalogue.ThumbnailOf("/home/u/Downloads/Beach.eft"), "");
  EXPECT_EQ(catalogue.ThumbnailOf("/opt/v/Effects/Scenes/Beach.bmp"), "");
}

TEST(EffectCatalogueTest, ThumbnailsAreTheBmpFilesOfTheCategoryInFileNameOrder) {
  CTempFolder folder;
  const std::string dir = folder.File("EffectsBmps/Filters");
  // This also creates the parent folder Filters, which the files below need, since an ofstream
  // does not create folders.
  std::filesystem::create_directories(dir + "/folder.bmp");  // a folder, not a thumbnail
  for (const char* name : {"b.bmp", "a.bmp", "C.bmp", "notes.txt", "upper.BMP", "a.bmp.eft"}) {
    std::ofstream(dir + "/" + name) << "x";
  }
  const CEffectCatalogue catalogue(folder.File("EffectsBmps/"), folder.File("Effects/"));
  // Upper case sorts before lower case by character code, so C.bmp precedes a.bmp.
  EXPECT_EQ(catalogue.ListThumbnails("Filters"),
            (std::vector<std::string>{dir + "/C.bmp", dir + "/a.bmp", dir + "/b.bmp"}));
  EXPECT_TRUE(catalogue.ListThumbnails("Frames").empty()) << "a missing category folder lists nothing";
}

TEST(EffectCatalogueTest, PackagesAreKnownByTheirExtension) {
  EXPECT_TRUE(IsPackagePath("/a/b/Beach.eft"));
  EXPECT_FALSE(IsPackagePath("/a/b/Beach.EFT"));
  // An extension with no name before it is not a package.
  EXPECT_FALSE(IsPackagePath("/a/b/.eft"));
  EXPECT_FALSE(IsPackagePath("/a/b/Beach.bmp"));
  EXPECT_EQ(FileNameOf("/a/b/Beach.eft"), "Beach.eft");
  EXPECT_EQ(FileNameOf("Beach.eft"), "Beach.eft");
}

}  // namespace
}  // namespace vidorra::test
