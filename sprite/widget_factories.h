// The factory row of the box sprite (23), added beside the sprite library's rows.
#pragma once

// Adds the sprite library's rows (and those below them) and the box sprite's row.
// Call before the interface manager starts.
void QLibAddWidgetFactoryRows();
