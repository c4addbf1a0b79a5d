// Shared by the sources of the reference search.
#pragma once

#include <KelCore/ZNOptions.h>
#include <KelCore/ZNRef.h>

#include <vector>

namespace znref {

// Switches RegisterAllIds off for its lifetime.
class RegistrationOff {
  public:
    RegistrationOff() : saved_(ZNOpt_RegisterAllIds) { ZNOpt_RegisterAllIds = 0; }
    ~RegistrationOff() { ZNOpt_RegisterAllIds = saved_; }
    RegistrationOff(const RegistrationOff &) = delete;
    RegistrationOff &operator=(const RegistrationOff &) = delete;

  private:
    unsigned char saved_;
};

// The objects of a table, read before anything is done with them (the
// walk may allocate, and other threads may change the registry).
std::vector<id> objectsOf(ZNHashTable *table);

// Whether the object-typed instance variables of `object` hold target.
bool ivarsHold(id object, id target);

} // namespace znref
