/*
 * Cuts a name at its last underscore, within its first 260 bytes; without one, both parts are
 * empty.
 */
#include <cstring>
#include <string_view>

#include "preview/pipeline/person_mask.h"

namespace zolvic {

void SplitCaptureName(const char* name, char* head, char* tail) {
  constexpr size_t kLongestName = 260;
  constexpr size_t kStampLength = 15;
  const std::string_view text(name, strnlen(name, kLongestName));
  const size_t split = text.rfind('_');
  head[0] = tail[0] = '\0';
  if (split == std::string_view::npos) return;
  // An underscore at index 18 leaves 3 characters for the head; at 15 or below, none.
  if (split > kStampLength) head[text.copy(head, split - kStampLength)] = '\0';
  tail[text.copy(tail, kLongestName, split + 1)] = '\0';
}

}  // namespace zolvic
