// A module-wide object that is built before any code of the module runs and
// is never destroyed.
//
// A module's static objects are destroyed when the process exits, before the
// loader's unload notification reaches the module (and some hosts exit
// without unloading it at all). State that the unload hook, or a call that a
// host makes at exit, may still touch must therefore outlive every exit-time
// destructor: it lives here, and whatever it owns is released by the unload
// hook or left to the process's end.
#pragma once
#include <new>
#include <utility>

namespace platform {

template <typename T>
class NoDestructor {
 public:
  // constexpr where T's default constructor is: an object declared constinit
  // then needs no code to run at load.
  constexpr NoDestructor() : value_() {}
  template <typename... Args>
  explicit NoDestructor(Args&&... args) : value_(std::forward<Args>(args)...) {}
  ~NoDestructor() {}  // deliberately leaves value_ alone
  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;

  constexpr T& get() { return value_; }
  constexpr T* operator->() { return &value_; }
  constexpr T& operator*() { return value_; }

 private:
  union {
    T value_;
  };
};

}  // namespace platform
