// Where each project was left, kept by file: read back as written, the newest first, bounded, and a damaged
// store or entry costs nothing but the convenience.
#include "ui/project_views.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

TEST(ProjectViews, KeptPerFileNewestFirstAndBounded) {
    const ProjectView a{23.5, 4, 12, false, 1100, 760};
    const ProjectView b{2, 1, 0, true, 1320, 860};
    std::string stored = withProjectView(std::nullopt, "/p/a.velvane", a);
    stored = withProjectView(stored, "/p/b.velvane", b);
    EXPECT_EQ(projectViewFor(stored, "/p/a.velvane"), a);
    EXPECT_EQ(projectViewFor(stored, "/p/b.velvane"), b);
    EXPECT_FALSE(projectViewFor(stored, "/p/c.velvane"));
    // Kept again: replaced, not added twice.
    const ProjectView moved{30, 2, 5, false, 900, 700};
    stored = withProjectView(stored, "/p/a.velvane", moved);
    EXPECT_EQ(projectViewFor(stored, "/p/a.velvane"), moved);
    for (int i = 0; i < 30; ++i) stored = withProjectView(stored, "/p/n" + std::to_string(i) + ".velvane", b);
    EXPECT_FALSE(projectViewFor(stored, "/p/a.velvane")) << "the oldest went past the limit";
    EXPECT_TRUE(projectViewFor(stored, "/p/n29.velvane"));
}

TEST(ProjectViews, DamageCostsOnlyTheConvenience) {
    EXPECT_FALSE(projectViewFor(std::string("not json"), "/p/a.velvane"));
    EXPECT_FALSE(projectViewFor(std::string("{\"path\":\"/p/a.velvane\"}"), "/p/a.velvane"));
    const auto odd = projectViewFor(
        std::string(R"([{"path":7},{"path":"/p/a.velvane","playhead":-3,"zoom":1e9,"viewStart":"x","follow":1,)"
                    R"("width":-5,"height":1e300}])"),
        "/p/a.velvane");
    ASSERT_TRUE(odd);
    EXPECT_EQ(*odd, (ProjectView{0, 64, 0, true, 0, 100000}));
    // A damaged store is replaced by a good one on the next keep.
    EXPECT_TRUE(projectViewFor(withProjectView(std::string("[1,2"), "/p/a.velvane", ProjectView{}), "/p/a.velvane"));
}

} // namespace
} // namespace velvane
