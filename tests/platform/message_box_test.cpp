#include <gtest/gtest.h>

#include <string>

#include "platform/message_box.h"

namespace {
std::string g_echoed;
void Echo(const char* caption, const char* text) { g_echoed += std::string(caption) + "|" + text + ";"; }
}  // namespace

TEST(MessageBox, CaptureRecordsAndRestores) {
    int outer = 0;
    auto previous = platform::SetMessageBoxSink([&](const char*, const char*, void*) { ++outer; });
    {
        platform::MessageBoxCapture capture;
        int owner = 0;
        platform::ShowMessageBox("cap", "text", &owner);
        platform::ShowMessageBox(nullptr, nullptr, nullptr);
        auto boxes = capture.Boxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].caption, "cap");
        EXPECT_EQ(boxes[0].text, "text");
        EXPECT_EQ(boxes[0].owner, &owner);
        EXPECT_EQ(boxes[1].caption, "");
        EXPECT_EQ(boxes[1].text, "");
        EXPECT_EQ(outer, 0);
    }
    platform::ShowMessageBox("cap", "text", nullptr);
    EXPECT_EQ(outer, 1);
    platform::SetMessageBoxSink(std::move(previous));
}

TEST(MessageBox, DefaultSinkEchoes) {
    platform::SetMessageBoxEcho(&Echo);
    g_echoed.clear();
    testing::internal::CaptureStderr();
    platform::DefaultMessageBoxSink("cap", "line", nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    platform::SetMessageBoxEcho(nullptr);
    EXPECT_NE(err.find("cap: line"), std::string::npos);
    EXPECT_EQ(g_echoed, "cap|line;");
}
