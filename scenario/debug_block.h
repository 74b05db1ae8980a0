// The debug window's pieces that work on a received block or on the channel, apart
// from the window's loop (scenario/debug_window.cpp).
#pragma once
#include <cstddef>
#include <string>

class QLibScenario;
namespace platform {
class MessageChannel;
}

// The rows of an "exec_this" block from text[at] (just after its "begin" line) up to a
// line that is "end" (any case) followed by CR LF. Every run of CR and LF characters
// becomes one CR LF; a double-byte character is copied whole. False when the text
// ends before such a line.
bool CollectDebugRows(const std::string& text, size_t at, std::string* rows);

// Hands every message waiting on the channel to the player (QLibScenario::OnDebugData);
// a dropped message (too large, another user's) is reported on the error channel.
void QLibScDebugChannelPoll(QLibScenario& player, platform::MessageChannel& channel);
