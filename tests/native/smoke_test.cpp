/*
 * Fails when a layout change alters the size of HostTextBuffer<15>.
 */
#include <gtest/gtest.h>

#include "bridge/host_records.h"

TEST(Records, TextOfCapacity15TakesSeventyBytes) {
    EXPECT_EQ(sizeof(ludra::HostTextBuffer<15>), 70u);
}
