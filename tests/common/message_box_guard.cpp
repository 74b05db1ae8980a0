// Linked into every test program: a message box or a question that no test expects
// fails the running test at once with its caption and text, instead of opening a box
// that blocks the run or of answering it silently. A test that expects a box takes it
// with platform::MessageBoxCapture (or a sink of its own) while it runs.
#include <gtest/gtest.h>

#include <string>

#include "platform/message_box.h"
#include "platform/text_encoding.h"

namespace {

std::string Describe(const char* caption, const char* text) {
    return "\"" + platform::Cp932ToUtf8(caption ? caption : "") + "\": " + platform::Cp932ToUtf8(text ? text : "");
}

class MessageBoxGuard : public testing::Environment {
public:
    void SetUp() override {
        m_box = platform::SetMessageBoxSink([](const char* caption, const char* text, void*) {
            ADD_FAILURE() << "unexpected message box " << Describe(caption, text);
        });
        m_question =
            platform::SetQuestionSink([](const char* caption, const char* text, platform::QuestionKind, void*) {
                ADD_FAILURE() << "unexpected question " << Describe(caption, text) << " (answered Cancel / No)";
                return false;
            });
    }
    void TearDown() override {
        platform::SetMessageBoxSink(std::move(m_box));
        platform::SetQuestionSink(std::move(m_question));
    }

private:
    platform::MessageBoxSink m_box;
    platform::QuestionSink m_question;
};

const testing::Environment* const g_guard = testing::AddGlobalTestEnvironment(new MessageBoxGuard);

}  // namespace
