// End-to-end tests of the scdebug_send tool against a channel the test listens on.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/temp_folder.h"
#include "platform/message_channel.h"
#include "run_tool.h"

namespace {

using platform::ChannelResult;

// Each test opens a channel in a temporary folder and runs the sender as a separate process whose
// XDG_RUNTIME_DIR is that folder, so both sides meet in its qlib/ subfolder. The tool has already
// exited when Received reads, so the message must wait in the channel until then.
class ScDebugSendTool : public ::testing::Test {
protected:
    qlibtest::TempFolder dir{"qlib-scdebug"};
    // Must stay declared after dir: members are initialised in declaration order and this one
    // reads dir.Root().
    std::string folder = dir.Root() + "/qlib/";
    ToolRun Run(const std::string& args) {
        return RunCommand("XDG_RUNTIME_DIR='" + dir.Root() + "' '" SCDEBUG_SEND_PATH "' " + args + " 2>&1");
    }
    std::string Received(platform::MessageChannel& channel) {
        std::string got;
        EXPECT_EQ(channel.Receive(&got), ChannelResult::kOk);
        return got;
    }
};

TEST_F(ScDebugSendTool, TablesAndPositionsArriveAsBlocks) {
    platform::MessageChannel channel;
    // The name pairs with the option: --app demo reaches debug_demo, while the runs without --app
    // in the next test go to debug.
    ASSERT_EQ(channel.Listen(folder, "debug_demo"), ChannelResult::kOk);
    // The file has a bare \n and no final line break; the block must carry \r\n after both rows.
    std::ofstream(dir.Path("rows.csv"), std::ios::binary) << "%line%,%seq%,%text%\n1,,hello";

    ToolRun r = Run("--app demo --this '" + dir.Path("rows.csv") + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Received(channel),
              "###AVG_DEBUG_EXCEL_DATA_BEGIN###\r\nexec_this\r\nbegin\r\n%line%,%seq%,%text%\r\n1,,hello\r\nend\r\n"
              "###AVG_DEBUG_EXCEL_DATA_END###");

    r = Run("--app demo --from main,12");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Received(channel),
              "###AVG_DEBUG_EXCEL_DATA_BEGIN###\r\nexec_from,main,12\r\n###AVG_DEBUG_EXCEL_DATA_END###");
}

TEST_F(ScDebugSendTool, NothingIsSentWithoutAWaitingGameOrToALooseFolder) {
    EXPECT_EQ(Run("--from main,2").status, 1);
    EXPECT_EQ(Run("").status, 2);
    EXPECT_EQ(Run("--this a --from b,1").status, 2);
    platform::MessageChannel channel;
    ASSERT_EQ(channel.Listen(folder, "debug"), ChannelResult::kOk);
    // Has to follow Listen, since the folder must exist by then. Mode 0755 opens it to other
    // users, so the tool refuses although a channel is waiting.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ToolRun r = Run("--from main,2");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("not private"), std::string::npos) << r.out;
    std::string got;
    EXPECT_EQ(channel.Receive(&got), ChannelResult::kEmpty);
}

}  // namespace
