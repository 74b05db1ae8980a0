// The data tables of a game ("_cg", "_bg", "_stand", "_music", "_event", "_variable",
// "_define", "_project", "_chapter"), read from "scenario/<name>.csv" or ".bcs" into
// one tree that the player and the scenario read: "cg/<no>", "bg/<no>",
// "stand/<id>", "music/<no>", "event/<no>", "variable/local|global/<name>",
// "define/<name>", "project/files", "chapter/<label>". A table that is missing is
// skipped; a table whose header lacks a required column fails the load.
#pragma once
#include "core/ref_ptr.h"
#include "storage/cdb_node.h"

class IQScPlayer;

class QLibScDataTables {
public:
    // Reads every table into a new tree; errors are reported through player. On a
    // failure the tree keeps what the tables before the failing one filled in.
    HRESULT Load(IQScPlayer* player);
    void Clear() { m_tree.Reset(); }
    // The tree, or null before a load.
    IQCDBNode* Tree() const { return m_tree.Get(); }

private:
    ref_ptr<IQCDBNode> m_tree;
};
