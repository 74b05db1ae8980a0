/*
 * Records the tracker's error, debug and message-box output in globals, then checks what it
 * reports for mismatched create and release calls and for ids still live when its last reference
 * goes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/if_debug.h"
#include "core/ref_ptr.h"

namespace {

std::vector<std::string> g_errors;
// Pieces are joined, so the check doesn't depend on how the report is split into calls.
std::string g_debug;
std::vector<std::string> g_boxes;

// The lambdas capture nothing, so they can only write to globals, which SetUp must clear between
// tests.
const QLibIfDebugOutput kRecorder{
    [](const char* text) { g_errors.push_back(text); },
    [](const char* text) { g_debug += text; },
    [](const char* text, const char* caption) { g_boxes.push_back(std::string(caption) + "|" + text); },
};

class IfDebug : public ::testing::Test {
protected:
    void SetUp() override {
        g_errors.clear();
        g_debug.clear();
        g_boxes.clear();
        QLibSetIfDebugOutput(&kRecorder);
    }
    void TearDown() override { QLibSetIfDebugOutput(nullptr); }
};

TEST_F(IfDebug, ReportsDoubleCreationAndStrayRelease) {
    ref_ptr<QLibIfDebug> t(new QLibIfDebug);
    t->OnCreate(5);
    EXPECT_TRUE(g_errors.empty());
    t->OnCreate(5);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "リソース取り扱い異常（生成時）");
    t->OnRelease(5);
    t->OnRelease(5);  // released twice
    t->OnRelease(9);  // never created
    ASSERT_EQ(g_errors.size(), 3u);
    EXPECT_EQ(g_errors[1], "リソース取り扱い異常（開放時）");
    EXPECT_EQ(g_errors[2], "リソース取り扱い異常（開放時）");
    // Matches two creates less three releases: flagged calls move the count too.
    EXPECT_EQ(t->GetLiveCount(), -1);
    t.Release();
    EXPECT_TRUE(g_boxes.empty());  // nothing left over
}

TEST_F(IfDebug, LeakReportListsLiveIdsInOrder) {
    ref_ptr<QLibIfDebug> t(new QLibIfDebug);
    const uint32_t stops[] = {3, 4, 0, 99};
    t->SetBreakpoints(stops);  // kept only
    // Created in descending order, so the ascending report can't just be creation order.
    for (uint32_t id = 12; id >= 1; --id) t->OnCreate(id);
    t->OnRelease(7);
    t.Release();
    // Without 7, ten ids (1 to 11) fill the first row and 12 wraps.
    EXPECT_EQ(g_debug,
              "DWORD breakpoint[]={\n"
              "0x00000001,0x00000002,0x00000003,0x00000004,0x00000005,0x00000006,0x00000008,0x00000009,0x0000000a,"
              "0x0000000b,\n0x0000000c,0 };\n");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "異常|InterfaceResource Left:( 11 )");
}

// One leftover stays silent, while the eleven above are reported.
TEST_F(IfDebug, SingleLiveObjectIsNotReported) {
    ref_ptr<QLibIfDebug> t(new QLibIfDebug);
    t->OnCreate(1);
    t.Release();
    EXPECT_TRUE(g_debug.empty());
    EXPECT_TRUE(g_boxes.empty());
}

}  // namespace
