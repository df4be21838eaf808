#pragma once
// Base of every named exception of the system. Each subsystem derives its
// own types (ETiffError, EJpegError, ...) with a message; they are caught at
// the edge of a user action, a timer pass or a print run.

#include <stdexcept>
#include <string>

namespace plenor {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  std::string Message() const { return what(); }
};

// Declares `class Name : public Base` with the base's constructors.
#define PLENOR_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {                 \
   public:                                   \
    using Base::Base;                        \
  }

}  // namespace plenor
