#include <gtest/gtest.h>

#include "designer/designer_tools_module.h"
#include "designer/inspector_items.h"

namespace plenor {
namespace {

TEST(DesignerRegistrationTest, InspectorItemsAreRegisteredOnce) {
  RegisterInspectorItemClasses();
  RegisterInspectorItemClasses();
  ASSERT_EQ(InspectorItemClasses().size(), 2u);
  EXPECT_EQ(InspectorItemClassFor("TColor"), "TDorvInspectorColorItem");
  EXPECT_EQ(InspectorItemClassFor("TPicture"), "TDorvInspectorPictureItem");
  EXPECT_EQ(InspectorItemClassFor("TFont"), "");
}

TEST(DesignerRegistrationTest, TheToolsModuleIsKnownWhileItLives) {
  EXPECT_EQ(DModDesignerTools(), nullptr);
  {
    TDModDesignerTools tools;
    EXPECT_EQ(DModDesignerTools(), &tools);
  }
  EXPECT_EQ(DModDesignerTools(), nullptr);
}

}  // namespace
}  // namespace plenor
