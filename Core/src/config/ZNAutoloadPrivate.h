// What the core's own class creation needs of the autoload chain.
#pragma once

#include <KelCore/ZNDefs.h>

// While alive, the chain is not asked for `name` on this thread: a class
// being created under that name is not to be loaded in its place, and the
// loaders run scripts, which must not run under the method registry's lock.
class ZNAutoloadPause {
  public:
    explicit ZNAutoloadPause(const char *name);
    ~ZNAutoloadPause();
    ZNAutoloadPause(const ZNAutoloadPause &) = delete;
    ZNAutoloadPause &operator=(const ZNAutoloadPause &) = delete;
};

ZN_BEGIN_DECLS

/* A start-up step, built with the compiled option defaults. */
void ZNInit_ClassAutoload(void);

ZN_END_DECLS
