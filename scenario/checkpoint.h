// Helpers of the player's checkpoint records that the save side shares: filling a
// record from a node laid out as GetSnapshot writes it, deep copies of a record, and
// the text form of the save uid.
#pragma once
#include <cstdint>
#include <string>

#include "scenario/backlog.h"

// Fills snapshot from node's child "page" and "sequence" (copies; missing children
// count as empty nodes) and its Binary items "local" and "thumbnail" (new memory
// streams holding their bytes, seeked to 0). The record takes recentPageLimit; its
// recent pages stay empty and its option text keeps the constructed value. False
// (snapshot untouched) when node is null.
bool MakeSnapshot(IQCDBNode* node, QLibSaveSnapshot& snapshot, uint32_t recentPageLimit);

// A copy of source that shares nothing with it: new page and sequence nodes, new
// local and thumbnail streams with the same bytes, the limit and the option text.
// The recent pages are not copied.
QLibSaveSnapshot CopySnapshotDeep(const QLibSaveSnapshot& source);

// The save uid of a file time (100 ns ticks since 1601): "%08X%08X" of its low and
// then its high 32 bits.
std::string FormatSaveUid(uint64_t fileTime);
