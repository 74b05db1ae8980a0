// The run loop's entry into the sequence executor: one "$" row.
//
// RunSequenceRow parses the text of the row's seq cell into the page tree (the node
// "sequence" is removed, then "sequence/command" holds the command word with its "$"
// and "sequence/param" the parameters as a string array, whatever the parse result)
// and executes the command (QLibScenario::ExecuteSequenceCommand). The result is the
// command's: QLIB_SC_SEQ_EXIT ends the run, anything else lets it go on. A command may
// move the cursor, push or pop frames, or end the run; the loop notices that itself.
//
// The parsers and the executor (QLibScenario::ParseSequenceCommand,
// ParseEffectCommand, ExecuteSequenceCommand) live in sequence_executor.cpp.
#pragma once
#include <string>

#include "scenario/sc_result.h"

class QLibScenario;

QLIB_SC_SEQ_RESULT RunSequenceRow(QLibScenario& player, const std::string& cell, bool checkOnly);
