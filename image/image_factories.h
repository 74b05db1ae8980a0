// The rows that the images library adds to the engine factory table. The program
// calls QLibAddImageFactoryRows before the interface manager starts.
#pragma once

// Adds the rows of the picture classes (QLibBg: row 30). Adding them twice changes
// nothing.
void QLibAddImageFactoryRows();
