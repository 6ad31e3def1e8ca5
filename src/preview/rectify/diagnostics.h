// The verbose prints of matching, fitting and warping, which bypass the log.
#pragma once

#include <ctime>
#include <ostream>

#include "basic/utils/status.h"

namespace zolvic::rectify {

// Standard output, which a RedirectDiagnostics may have pointed at another stream's buffer.
std::ostream& Diagnostics();

// Begins a line with "[ function ] @ line".
std::ostream& DiagnosticsAt(CallSite site = {});

// While it lives, standard output writes into the buffer of `stream`, if there is one and it does
// not already; after, the previous buffer is back. The buffer is the process's: only one thread at
// a time may redirect it, and the preview itself never does (its parameters have no stream).
class RedirectDiagnostics {
 public:
  explicit RedirectDiagnostics(std::ostream* stream);
  ~RedirectDiagnostics();
  RedirectDiagnostics(const RedirectDiagnostics&) = delete;
  RedirectDiagnostics& operator=(const RedirectDiagnostics&) = delete;

 private:
  std::streambuf* previous_ = nullptr;
};

// Prints the processor time of its scope.
class TimeSpent {
 public:
  TimeSpent(const char* name, bool verbose)
      : name_(verbose ? name : nullptr), start_(verbose ? std::clock() : 0) {}
  ~TimeSpent();
  TimeSpent(const TimeSpent&) = delete;
  TimeSpent& operator=(const TimeSpent&) = delete;

 private:
  const char* name_;
  std::clock_t start_;
};

// Each prints where it is; the first calls the others.
void qxRectifyTest();
void qxMatchTest();
void qxAlgTest();
void qxHomographyTest();

}  // namespace zolvic::rectify
