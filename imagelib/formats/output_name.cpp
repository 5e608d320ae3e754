// The names written files are shown by, for writes made under another name.
#include "formats/output_name.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex namesLock;
std::map<std::string, std::string>& names() {
  static auto* table = new std::map<std::string, std::string>;
  return *table;
}

// The path without the extension of its last component.
std::string stem(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

}  // namespace

void setOutputName_DAXO(const char* path, const char* shown) {
  if (path == nullptr) return;
  const std::lock_guard<std::mutex> hold(namesLock);
  if (shown == nullptr || *shown == '\0')
    names().erase(path);
  else
    names()[path] = shown;
}

const char* outputName_DAXO(const char* path) {
  if (path == nullptr) return nullptr;
  thread_local std::string result;
  const std::lock_guard<std::mutex> hold(namesLock);
  if (names().empty()) return path;
  const auto found = names().find(path);
  if (found != names().end()) {
    result = found->second;
    return result.c_str();
  }
  // A name made from a named path by a new extension (a dialogue that picks the kind of file).
  const std::string wanted = path;
  const std::string wantedStem = stem(wanted);
  for (const auto& [named, shown] : names())
    if (stem(named) == wantedStem) {
      result = stem(shown) + wanted.substr(wantedStem.size());
      return result.c_str();
    }
  return path;
}
