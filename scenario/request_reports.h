// The requests that reached a player with a name nobody serves (misspelled, or their
// screen missing): each name is said once per player through the error channel.
#pragma once
#include <string>

class QLibScenario;

// Says that player has no handler for name, unless it said so before.
void ReportUnservedRequest(const QLibScenario* player, const std::string& name);
// Forgets what was said for a player that goes.
void ForgetUnservedRequests(const QLibScenario* player);
