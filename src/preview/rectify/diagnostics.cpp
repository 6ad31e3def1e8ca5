#include "preview/rectify/diagnostics.h"

#include <iostream>

namespace zolvic::rectify {
namespace {

thread_local std::ostream* g_redirected = nullptr;

}  // namespace

std::ostream& Diagnostics() { return g_redirected ? *g_redirected : std::cout; }

std::ostream& DiagnosticsAt(CallSite site) {
  return Diagnostics() << "[ " << site.func << " ] @ " << site.line;
}

RedirectDiagnostics::RedirectDiagnostics(std::ostream* stream) : previous_(g_redirected) {
  if (stream) g_redirected = stream;
}

RedirectDiagnostics::~RedirectDiagnostics() { g_redirected = previous_; }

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
