#include "core/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void init_res_once()
{
    Q_INIT_RESOURCE(res);
}

void init_resources()
{
    static bool done = false;
    if (!done) {
        done = true;
        init_res_once();
    }
}
