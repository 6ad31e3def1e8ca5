/*
 * Sends the verbose prints through std::cout, so exchanging that one stream's buffer redirects
 * them along with everything else written to it.
 */
#include "preview/rectify/diagnostics.h"

#include <iostream>

namespace zolvic::rectify {

std::ostream& Diagnostics() { return std::cout; }

std::ostream& DiagnosticsAt(CallSite site) {
  return Diagnostics() << "[ " << site.func << " ] @ " << site.line;
}

RedirectDiagnostics::RedirectDiagnostics(std::ostream* stream) {
  // previous_ stays null on this return, which tells the destructor to restore nothing. Nested
  // redirections must end in reverse order, or an outer buffer comes back too early.
  if (!stream || std::cout.rdbuf() == stream->rdbuf()) return;
  previous_ = std::cout.rdbuf(stream->rdbuf());
  std::cout.clear();
}

RedirectDiagnostics::~RedirectDiagnostics() {
  if (!previous_) return;
  std::cout.rdbuf(previous_);
  std::cout.clear();
}

TimeSpent::~TimeSpent() {
  if (name_)
    Diagnostics() << name_ << " time spent = " << (std::clock() - start_) / 1000 << " ms\n";
}

void qxRectifyTest() {
  DiagnosticsAt() << std::endl;
  qxMatchTest();
  qxHomographyTest();
}

void qxMatchTest() {
  DiagnosticsAt() << std::endl;
  qxAlgTest();
}

void qxAlgTest() { DiagnosticsAt() << std::endl; }

void qxHomographyTest() { DiagnosticsAt() << std::endl; }

}  // namespace zolvic::rectify
