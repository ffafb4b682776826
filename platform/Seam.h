// Seams: services that tests replace. A module keeps one TSeam for a service (its own
// implementation, or none); a TScopedReplacement puts another in place while it lives.
// Replacements nest and end in reverse order; they are for tests, made while no other
// thread is using the service.
#pragma once

#include <atomic>

namespace platform {

template <class Interface>
class TSeam {
 public:
  constexpr explicit TSeam(Interface* standard = nullptr) : current_(standard) {}
  TSeam(const TSeam&) = delete;
  TSeam& operator=(const TSeam&) = delete;

  Interface* Get() const { return current_.load(); }
  Interface* Exchange(Interface* next) { return current_.exchange(next); }

 private:
  std::atomic<Interface*> current_;
};

template <class Interface>
class TScopedReplacement {
 public:
  TScopedReplacement(TSeam<Interface>& seam, Interface& replacement)
      : seam_(seam), previous_(seam.Exchange(&replacement)) {}
  ~TScopedReplacement() { seam_.Exchange(previous_); }
  TScopedReplacement(const TScopedReplacement&) = delete;
  TScopedReplacement& operator=(const TScopedReplacement&) = delete;

 private:
  TSeam<Interface>& seam_;
  Interface* previous_;
};

}  // namespace platform
