#pragma once
// One store operation from start to end: changes made inside are told to observers once, when the
// outermost operation ends. Private to the store's implementation files.

#include "model/cue_store.h"

namespace velvane {

class CueStore::Scope {
  public:
    explicit Scope(CueStore& store) : store_(store) { ++store_.scopeDepth_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope() { store_.endScope(); }

  private:
    CueStore& store_;
};

} // namespace velvane
