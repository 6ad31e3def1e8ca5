/*
 * Copies each failure report to the captures alive at that moment, then lets the library's own
 * reporter run. The wrapped function feeds Record, which under one mutex appends to the census
 * file, if there is one, and to each registered Reports. Captures register on construction and
 * leave on destruction. Readers work on a copy taken by All.
 */
#include "support/report_seam.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>

namespace zolvic {
namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::vector<Reports*>& Active() {
  static std::vector<Reports*> active;
  return active;
}

// Where REPORT_CENSUS names a file, every report is appended to it: status, function and text,
// tab-separated, one line a report, with each newline of the text written as \n.
void Census(const Report& report) {
  // Opened once, at the first report, and kept open; a null handle turns the census off for the
  // rest of the run.
  static std::FILE* const census = [] {
    const char* path = std::getenv("REPORT_CENSUS");
    return path && *path ? std::fopen(path, "a") : nullptr;
  }();
  if (!census) return;
  std::string line = std::to_string(report.code) + "\t" + report.func + "\t";
  for (const char c : report.info) line += c == '\n' ? std::string("\\n") : std::string(1, c);
  line += '\n';
  std::fputs(line.c_str(), census);
  std::fflush(census);
}

}  // namespace

void Record(const Report& report) {
  const std::lock_guard<std::mutex> hold(Lock());
  Census(report);
  for (Reports* reports : Active()) reports->reports_.push_back(report);
}

Reports::Reports() {
  const std::lock_guard<std::mutex> hold(Lock());
  Active().push_back(this);
}

// Does not join Active(), so no later report reaches this list, and the destructor simply finds
// nothing to remove.
Reports::Reports(const Reports& from, bool (*keep)(const Report&)) {
  for (const Report& report : from.All()) {
    if (keep(report)) reports_.push_back(report);
  }
}

Reports::~Reports() {
  const std::lock_guard<std::mutex> hold(Lock());
  auto& active = Active();
  // Removed by address, so nested captures may die in any order.
  active.erase(std::remove(active.begin(), active.end(), this), active.end());
}

std::vector<Report> Reports::All() const {
  const std::lock_guard<std::mutex> hold(Lock());
  return reports_;
}

// Takes no lock itself: All() does, and the mutex is not recursive.
bool Reports::Has(int code, const std::string& func, const std::string& info) const {
  const auto all = All();
  return std::any_of(all.begin(), all.end(), [&](const Report& report) {
    return report.code == code && report.func == func && report.info == info;
  });
}

std::string Reports::Describe() const {
  std::ostringstream out;
  out << "reports:\n";
  for (const Report& report : All()) {
    out << "  " << report.code << " " << report.func << ":" << report.line << " \"" << report.info
        << "\"" << (report.reset ? "" : " (passed on)") << "\n";
  }
  return out.str();
}

void Reports::Clear() {
  const std::lock_guard<std::mutex> hold(Lock());
  reports_.clear();
}

}  // namespace zolvic

// The linker sends the library's calls of zolvic::ZolvicSetError here (--wrap of its mangled name).
extern "C" int __real__ZN6zolvic14ZolvicSetErrorEiiPKcS1_i(int code, int line, const char* func,
                                                           const char* info, int reset);

extern "C" int __wrap__ZN6zolvic14ZolvicSetErrorEiiPKcS1_i(int code, int line, const char* func,
                                                           const char* info, int reset) {
  // Null strings become empty ones here, since a std::string cannot be built from null; the real
  // reporter still gets the pointers as they came.
  zolvic::Record({code, line, func ? func : "", info ? info : "", reset});
  return __real__ZN6zolvic14ZolvicSetErrorEiiPKcS1_i(code, line, func, info, reset);
}
