#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The program's sinks come before the window layer's: a program that takes the boxes but
// not the questions sees every question as a box (answered with the default), never drawn
// by the window layer behind its back; with no sink of its own the window layer asks.
TEST(MessageBox, AProgramsBoxSinkAlsoTakesTheQuestionsBeforeTheWindowLayer) {
    int boxes = 0, windowQuestions = 0;
    auto previousBox = platform::SetMessageBoxSink([&](const char*, const char*, void*) { ++boxes; });
    auto previousQuestion = platform::SetQuestionSink(nullptr);
    auto previousWindow =
        platform::SetWindowMessageBoxSinks(nullptr, [&](const char*, const char*, platform::QuestionKind, void*) {
            ++windowQuestions;
            return false;
        });
    EXPECT_TRUE(platform::AskQuestion("cap", "quit?", platform::QuestionKind::OkCancel, nullptr));
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(windowQuestions, 0);

    platform::SetMessageBoxSink(nullptr);
    EXPECT_FALSE(platform::AskQuestion("cap", "quit?", platform::QuestionKind::OkCancel, nullptr));
    EXPECT_EQ(windowQuestions, 1);

    platform::SetWindowMessageBoxSinks(std::move(previousWindow.first), std::move(previousWindow.second));
    platform::SetQuestionSink(std::move(previousQuestion));
    platform::SetMessageBoxSink(std::move(previousBox));
}

// A program's sink may let a box through to the window layer, which shows it as it would
// without the program's sink; with no window layer it goes to the headless default.
TEST(MessageBox, AProgramsSinkLetsABoxThroughToTheWindowLayer) {
    std::vector<std::string> program, window;
    auto previousBox = platform::SetMessageBoxSink([&](const char*, const char* text, void* owner) {
        program.push_back(text);
        platform::ShowMessageBoxPastProgramSink("cap", text, owner);
    });
    auto previousWindow = platform::SetWindowMessageBoxSinks(
        [&](const char* caption, const char* text, void*) { window.push_back(std::string(caption) + "|" + text); },
        nullptr);
    platform::ShowMessageBox("cap", "shown", nullptr);
    EXPECT_EQ(program, std::vector<std::string>{"shown"});
    EXPECT_EQ(window, std::vector<std::string>{"cap|shown"});

    platform::SetWindowMessageBoxSinks(nullptr, nullptr);
    testing::internal::CaptureStderr();
    platform::ShowMessageBox("cap", "headless", nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cap: headless"), std::string::npos) << err;
    EXPECT_EQ(window.size(), 1u);

    platform::SetWindowMessageBoxSinks(std::move(previousWindow.first), std::move(previousWindow.second));
    platform::SetMessageBoxSink(std::move(previousBox));
}
