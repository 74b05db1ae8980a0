// The rows that the images library adds to the engine factory table. The program
// calls QLibAddImageFactoryRows before the interface manager starts.
#pragma once

// Adds the rows of the storage library and of the picture classes: the picture
// (30), the image manager (3), the image effector (13), the alpha map (19) and the
// picture readers and writers (31-36). Adding them twice changes nothing.
void QLibAddImageFactoryRows();
