#include <gtest/gtest.h>

#include "TQuillot2ClassUnit.h"

TEST(Skeleton, ClientConstructs) {
  quillot2::TQuillot2 Client;
  EXPECT_EQ(Client.AuthState_v1(), quillot2::osNoneAuthorized);
}
