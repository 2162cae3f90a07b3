#pragma once
// The fixture of the tests that run the viewer's operations in-process: a
// freshly powered-on machine (robust::powerOn) and a cleared viewer for each
// test, with the recorder as the machine's host; afterwards both as the next
// test expects to find them. A test sets farHeapBytes or keepTrace in its
// constructor when it needs other than the defaults.
#include <gtest/gtest.h>

#include <cstddef>

#include "machine_host_recorder.h"
#include "robust_harness.h"

namespace fixture {

class ViewerTest : public ::testing::Test {
protected:
    MachineHostRecorder host;
    std::size_t farHeapBytes = pc98::FarHeap::kDefaultBudget;
    bool keepTrace = false;

    void SetUp() override {
        robust::powerOn(farHeapBytes, keepTrace);
        pc98::machine().setHost(&host);
    }
    void TearDown() override { robust::powerDown(); }
};

}  // namespace fixture
