#ifndef KARVELITH_CORE_RESOURCES_H
#define KARVELITH_CORE_RESOURCES_H

// Registers the pictures under ":/res/". They live in a static library, whose
// automatic registration the linker may drop; the widgets that show them call
// this first. Safe to call any number of times.
void init_resources();

#endif
