// Objects the browser makes for itself stay out of the core's registry:
// registration of every allocation is off for the scope, restored on exit.
#pragma once

#include <KelCore/ZNOptions.h>

class ZNYBRegistrationOff {
  public:
    ZNYBRegistrationOff() : saved_(ZNOpt_RegisterAllIds) { ZNOpt_RegisterAllIds = 0; }
    ~ZNYBRegistrationOff() { ZNOpt_RegisterAllIds = saved_; }
    ZNYBRegistrationOff(const ZNYBRegistrationOff &) = delete;
    ZNYBRegistrationOff &operator=(const ZNYBRegistrationOff &) = delete;

  private:
    unsigned char saved_;
};
